#include "findings/status.h"

#include <algorithm>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "findings/devices.h"
#include "findings/extract.h"

namespace kwa::findings {
namespace {

/// Whether Lighthouse looked at `page` again on every device of this run, and on every device
/// the baseline saw the group on: a device not measured now, or a run that failed on one,
/// leaves what only that device shows unlooked-at.
bool lighthouseAgain(const BaselineGroup& g, const audit::AuditResult& page,
                     std::span<const config::Device> devices) {
  for (config::Device d : g.Devices) {
    if (std::find(devices.begin(), devices.end(), d) == devices.end()) return false;
  }
  for (config::Device d : devices) {
    if (!LighthouseRan(page, audit::LighthouseRunOn(page, d, devices))) return false;
  }
  return true;
}

/// Whether a baseline group that is gone now is fixed: every tool that reported it ran again,
/// and for the page tools, ran on every page it was on (Lighthouse on every device). A page
/// left out of this run, a tool skipped or failed there, a page that ended at the login page:
/// not fixed, unknown.
bool measuredAgain(const BaselineGroup& g,
                   const std::unordered_map<std::string_view, const audit::AuditResult*>& pageOf,
                   const audit::SiteAuditData& site, std::span<const config::Device> devices) {
  if (g.Tools.empty()) return false;
  for (Tool t : g.Tools) {
    if (t == Tool::ZAP) {
      if (!ZAPRan(site.ZAP)) return false;
      continue;
    }
    if (t == Tool::SiteOne) {
      if (!SiteOneRan(site.SiteOne)) return false;
      continue;
    }
    if (g.Pages.empty()) return false;
    for (const auto& url : g.Pages) {
      auto it = pageOf.find(url);
      if (it == pageOf.end()) return false;
      if (t == Tool::Lighthouse ? !lighthouseAgain(g, *it->second, devices)
                                : !ToolRanOn(*it->second, t)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

void DecideStatus(Findings& findings, const std::vector<BaselineGroup>* baseline,
                  const std::vector<audit::AuditResult>& pages, const audit::SiteAuditData& site) {
  findings.Gone.clear();
  findings.GoneStatus.clear();
  findings.StatusMeasured = baseline != nullptr;
  if (baseline == nullptr) {
    for (Group& g : findings.Groups) g.State = Status::Unknown;
    return;
  }
  std::unordered_set<std::string_view> before;
  for (const BaselineGroup& b : *baseline) before.insert(b.Fingerprint);
  std::unordered_set<std::string_view> now;
  for (Group& g : findings.Groups) {
    g.State = before.contains(g.Fingerprint) ? Status::Persisting : Status::New;
    now.insert(g.Fingerprint);
  }
  std::unordered_map<std::string_view, const audit::AuditResult*> pageOf;
  for (const auto& p : pages) pageOf.try_emplace(p.URL, &p);
  const std::vector<config::Device> devices = RunDevices(pages, findings.Devices);
  for (const BaselineGroup& b : *baseline) {
    // A fingerprint kept twice by a hand-edited baseline is one group.
    if (!now.insert(b.Fingerprint).second) continue;
    findings.Gone.push_back(b);
    findings.GoneStatus.push_back(measuredAgain(b, pageOf, site, devices) ? Status::Fixed
                                                                          : Status::Unknown);
  }
}

}  // namespace kwa::findings
