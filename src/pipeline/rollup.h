#pragma once
/// The last phase of a site: the four averages and the three report writers.

#include <cstdint>
#include <string>
#include <vector>

#include "audit/types.h"
#include "config/config.h"

namespace kwa::pipeline {

/// The mean of the values from 0 to 100 (the others are no score), rounded half up in whole
/// numbers; -1 when none.
int64_t AverageScore(const std::vector<int64_t>& values);

/// Averages the category scores and runs the Markdown, HTML and PDF writers in that order.
/// A writer's failure does not stop the next one.
void RollUp(const config::Config& cfg, const std::vector<audit::AuditResult>& results,
            const audit::SiteAuditData& siteData, const std::string& method);

}  // namespace kwa::pipeline
