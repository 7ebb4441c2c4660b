#pragma once
/// A page's Lighthouse run on each device of a run: what the findings and the budget read
/// when a run measures a page on more than one device.

#include <span>
#include <vector>

#include "audit/types.h"
#include "config/config.h"

namespace kwa::findings {

/// The page's Lighthouse run on `d` in a run that measured `devices`. With one device (or
/// none named) it is the page's only run, whatever device its record names: a record read back
/// from a journal written before devices were kept says mobile for a desktop run too. None
/// when the page has no run on `d`.
const audit::LighthouseRun* LighthouseRunOn(const audit::AuditResult& page, config::Device d,
                                            std::span<const config::Device> devices);

/// `devices` when it names some; otherwise the one device of a run that did not say its
/// devices: the first page's, mobile without pages.
std::vector<config::Device> RunDevices(const std::vector<audit::AuditResult>& pages,
                                       std::span<const config::Device> devices);

}  // namespace kwa::findings
