#pragma once
/// A group's standing against the baseline run: new, persisting, fixed or unknown.

#include <vector>

#include "audit/types.h"
#include "findings/findings.h"

namespace kwa::findings {

/// Sets every group's State and fills Gone/GoneStatus. `baseline` is null when there is no
/// comparable baseline or it was written before findings were kept: every status is then
/// Unknown and StatusMeasured stays false. A baseline group not seen now is Fixed only when
/// every one of its pages was measured in this run (`pages`, `site`) by a tool that reported
/// it, Lighthouse on every device of the run (`findings.Devices`) and of the baseline's group;
/// otherwise it is Unknown. Groups are matched by fingerprint alone, which names no device.
void DecideStatus(Findings& findings, const std::vector<BaselineGroup>* baseline,
                  const std::vector<audit::AuditResult>& pages, const audit::SiteAuditData& site);

}  // namespace kwa::findings
