#pragma once
/// A page's whole record and the site-wide results as JSON, for the page journal: what is
/// written here must come back member for member, so a report can be rebuilt from the journal
/// alone. Reading is lenient the way the tool readers are: a member that is missing or of
/// another kind takes its default, and only a text that is not one JSON object fails.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "audit/types.h"
#include "platform/error.h"

namespace kwa::journal {

using Json = nlohmann::json;

Json PageToJson(const audit::AuditResult& page);
/// A fact of the page as the journal keeps it: the text it has always been kept as ("200",
/// "Indexable", "N/A", the other crawler's own words), so journals written by earlier versions
/// and by this one read alike.
Json FactJson(const audit::WholeFact& fact);
Json FactJson(const audit::IndexFact& fact);
/// Fails only when `value` is not an object; every member is read on its own. A record that
/// names no device (written before runs measured several) reads as measured on `firstDevice`,
/// the run's first (and then only) device.
Result<audit::AuditResult> PageFromJson(const Json& value,
                                        config::Device firstDevice = config::Device::Mobile);

/// One device's Lighthouse run, as a page record holds each; a flow's measured steps are kept
/// the same way. A run that names no device reads as measured on `fallback`.
Json LighthouseRunToJson(const audit::LighthouseRun& run);
audit::LighthouseRun LighthouseRunFromJson(const Json& value, config::Device fallback);

Json SiteToJson(const audit::SiteAuditData& site);
Result<audit::SiteAuditData> SiteFromJson(const Json& value);

/// One JSON object as text. Bytes that are not UTF-8 (a page's own text may hold them) become
/// U+FFFD instead of failing the write.
std::string Dump(const Json& value);
/// The text as one JSON object, or an error naming what is wrong with it.
Result<Json> ParseObject(std::string_view text);

}  // namespace kwa::journal
