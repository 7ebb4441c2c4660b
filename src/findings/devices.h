#pragma once
/// A page's Lighthouse run on each device of a run: what the findings and the budget read
/// when a run measures a page on more than one device.

#include <span>
#include <vector>

#include "audit/types.h"
#include "config/config.h"

namespace kwa::findings {

/// `devices` when it names some; otherwise the one device of a run that did not say its
/// devices: the first page's, mobile without pages.
std::vector<config::Device> RunDevices(const std::vector<audit::AuditResult>& pages,
                                       std::span<const config::Device> devices);

}  // namespace kwa::findings
