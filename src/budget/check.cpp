#include "budget/check.h"

#include <algorithm>
#include <array>

#include "budget/check_flows.h"
#include "budget/limit_check.h"
#include "findings/devices.h"
#include "platform/text.h"

namespace kwa::budget {
namespace {

/// A value read from the results, or why there is none.

/// "axe skipped: --skip", "pa11y failed: timed out after 120 s".
std::string notRun(const char* tool, const audit::ToolRun& run) {
  std::string text = std::string(tool) + " " + audit::ToolStateName(run.State);
  return run.Reason.empty() ? text : text + ": " + run.Reason;
}

/// Why a page has nothing of a device's Lighthouse run: none was kept for it, or it failed.
Measured noRun(const audit::LighthouseRun* lh, config::Device d) {
  if (lh == nullptr) return Missing(std::string("no Lighthouse run on ") + config::DeviceName(d));
  return Missing("the Lighthouse run failed");
}

Measured score(const audit::LighthouseRun* lh, config::Device d, std::string_view category) {
  if (lh == nullptr || !lh->Audited) return noRun(lh, d);
  const audit::Score& s = CategoryScore(*lh, category);
  if (auto shown = audit::ShownScore(s)) return {static_cast<double>(*shown), ""};
  return Missing("no " + std::string(category) + " score");
}

Measured measuredMetric(const audit::LighthouseRun* lh, config::Device d, std::string_view metric) {
  if (lh == nullptr || !lh->Audited) return noRun(lh, d);
  const std::optional<double>& v = MetricValue(lh->Metrics, metric);
  if (v) return {*v, ""};
  return Missing("no " + std::string(metric) + " value");
}

/// Whether a page limit is held to one device's Lighthouse run: the scores, the metrics and
/// their drops. axe and pa11y run once a page, whatever the devices.
bool lighthouseLimit(std::string_view key) {
  return key.starts_with("minScore.") || key.starts_with("maxMetric.") ||
         key.starts_with("maxScoreDrop.");
}

/// A page limit's value; `lh` is the page's run on `d` (a Lighthouse limit), none when the page
/// has no run there.
Measured pageValue(const audit::AuditResult& r, std::string_view key,
                   const audit::LighthouseRun* lh, config::Device d) {
  // Whatever the tools found there, they found it on the login page.
  if (r.RedirectedToLogin) return Missing("redirected to login");
  auto dot = key.find('.');
  std::string_view group = key.substr(0, dot);
  std::string_view member = dot == std::string_view::npos ? "" : key.substr(dot + 1);
  if (group == "minScore") return score(lh, d, member);
  if (group == "maxMetric") return measuredMetric(lh, d, member);
  if (group == "maxAxe") {
    if (!r.AxeRun.HasRun()) return Missing(notRun("axe", r.AxeRun));
    int64_t n = 0;
    for (const auto& v : r.AxeViolations)
      n += member == "total" || platform::AsciiEqualFold(v.Impact, member);
    return {static_cast<double>(n), ""};
  }
  // maxPa11yErrors
  if (!r.Pa11yRun.HasRun()) return Missing(notRun("pa11y", r.Pa11yRun));
  return {static_cast<double>(r.Pa11yErrors), ""};
}

Measured siteValue(const audit::SiteAuditData& site, std::string_view key) {
  if (key.starts_with("maxZapAlerts.")) {
    if (!site.ZAP.Error.empty()) return Missing("ZAP: " + site.ZAP.Error);
    std::string_view risk = key.substr(key.find('.') + 1);
    int64_t n = 0;
    for (const auto& a : site.ZAP.Alerts) n += platform::AsciiEqualFold(a.Risk, risk);
    return {static_cast<double>(n), ""};
  }
  // maxBrokenLinks
  if (!site.SiteOne.Error.empty()) return Missing("SiteOne: " + site.SiteOne.Error);
  return {static_cast<double>(site.SiteOne.BrokenLinks), ""};
}

Assertion gradeAssertion(const Rule& rule, const audit::ObservatoryResult& obs) {
  Assertion a;
  a.Rule = rule.Number;
  a.Key = "minObservatoryGrade";
  a.Limit = *rule.MinObservatoryGrade;
  a.Severity = rule.Severity;
  auto limit = GradeRank(*rule.MinObservatoryGrade);
  auto actual = GradeRank(obs.Grade);
  if (obs.Error.empty() && actual && limit) {
    a.Actual = std::string(kObservatoryGrades[*actual]);
    a.Passed = *actual <= *limit;  // a lower rank is a better grade
    return a;
  }
  a.Why = !obs.Error.empty()  ? "Observatory: " + obs.Error
          : obs.Grade.empty() ? std::string("Observatory did not run")
                              : "Observatory grade \"" + obs.Grade + "\" is not on the scale";
  a.Passed = rule.AllowMissing;
  return a;
}

/// The category a "maxScoreDrop.<category>" key names.
compare::Category categoryOf(std::string_view key) {
  std::string_view category = key.substr(key.find('.') + 1);
  for (compare::Category c : compare::kCategories) {
    if (category == compare::CategoryKey(c)) return c;
  }
  return compare::Category::Performance;
}

/// What a "maxFindings.<key>" or "maxNewFindings.<key>" limit counts.
struct FindingFilter {
  bool NewOnly = false;
  std::optional<findings::Area> Area;
  std::optional<findings::Severity> Level;
};

FindingFilter findingFilter(std::string_view key) {
  FindingFilter f;
  const size_t dot = key.find('.');
  f.NewOnly = key.substr(0, dot) == "maxNewFindings";
  std::string_view counted = key.substr(dot + 1);  // "total", "serious", "seo", "seo.minor"
  const size_t inner = counted.find('.');
  if (inner != std::string_view::npos) {
    f.Area = findings::AreaFromKey(counted.substr(0, inner));
    f.Level = findings::SeverityFromName(counted.substr(inner + 1));
  } else if (auto area = findings::AreaFromKey(counted)) {
    f.Area = area;
  } else {
    f.Level = findings::SeverityFromName(counted);  // none for "total"
  }
  return f;
}

/// "performance", "SEO", "best practices": an area in the middle of a sentence.
std::string areaWords(findings::Area area) {
  return area == findings::Area::SEO ? "SEO" : platform::AsciiLower(findings::AreaName(area));
}

/// The devices a run measured and those a rule holds to it.
struct RunDevices {
  std::vector<config::Device> All;  ///< the run's, in its order
  bool Several() const { return All.size() > 1; }
  /// The rule's device, or every device of the run.
  std::vector<config::Device> Of(const Rule& rule) const {
    return rule.Device ? std::vector<config::Device>{*rule.Device} : All;
  }
  bool Measures(config::Device d) const {
    return std::find(All.begin(), All.end(), d) != All.end();
  }
};

/// " on desktop" on a run of several devices, "" on a run of one.
std::string onDevice(const RunDevices& run, config::Device d) {
  return run.Several() ? std::string(" on ") + config::DeviceName(d) : std::string();
}

/// Why `area` was not measured on every page the rule matches, on every device the rule holds
/// to (or, for security and links, on the site); "" when it was. One page left unmeasured makes
/// the count a guess: a problem there was never looked for, so the limit is not measured
/// rather than passed. So is one device left unmeasured on a page: what only that device shows
/// was never looked for there.
std::string areaNotMeasured(findings::Area area, const Rule& rule,
                            const std::vector<audit::AuditResult>& pages,
                            const audit::SiteAuditData& site, const RunDevices& run) {
  using findings::Area;
  if (area == Area::Security) return site.ZAP.Error.empty() ? "" : "ZAP: " + site.ZAP.Error;
  if (area == Area::Links) {
    return site.SiteOne.Error.empty() ? "" : "SiteOne: " + site.SiteOne.Error;
  }
  const std::vector<config::Device> devices = run.Of(rule);
  bool matched = false;
  for (const auto& r : pages) {
    if (!rule.Matches(r.URL)) continue;
    matched = true;
    // What the tools found at the login page is the login page's.
    if (r.RedirectedToLogin) return r.URL + " ended at the login page";
    // axe and pa11y look for accessibility problems once a page, for every device.
    if (area == Area::Accessibility &&
        (r.AxeRun.HasRun() || (r.Pa11yRun.HasRun() && r.FindingsKept))) {
      continue;
    }
    for (config::Device d : devices) {
      const audit::LighthouseRun* lh =
          run.Measures(d) ? audit::LighthouseRunOn(r, d, run.All) : nullptr;
      const audit::Score* score = lh == nullptr                 ? nullptr
                                  : area == Area::Performance   ? &lh->Performance
                                  : area == Area::SEO           ? &lh->SEO
                                  : area == Area::Accessibility ? &lh->Accessibility
                                                                : &lh->BestPractices;
      // A record read from an older journal kept no Lighthouse findings: its score says
      // nothing of them.
      if (lh != nullptr && lh->Audited && r.FindingsKept && audit::ShownScore(*score)) continue;
      return area == Area::Accessibility
                 ? r.URL + " was not checked for accessibility by Lighthouse" + onDevice(run, d) +
                       ", axe or pa11y"
                 : r.URL + " has no Lighthouse " + areaWords(area) + " score" + onDevice(run, d);
    }
  }
  return matched ? "" : "no page the rule matches";
}

/// Per area (in kAreas order) why it was not measured for a rule, "" where it was: found once
/// per rule, not once per limit and page.
using AreaGaps = std::array<std::string, std::size(findings::kAreas)>;

AreaGaps areaGaps(const Rule& rule, const std::vector<audit::AuditResult>& pages,
                  const audit::SiteAuditData& site, const RunDevices& run) {
  AreaGaps gaps;
  for (findings::Area a : findings::kAreas) {
    gaps[static_cast<size_t>(a)] = areaNotMeasured(a, rule, pages, site, run);
  }
  return gaps;
}

/// Whether a group counts for a rule held to `d`: Lighthouse saw it on that device, or a tool
/// that runs once a page (or the site checks) reported it, which holds for every device.
bool seenOn(const findings::Group& g, config::Device d) {
  if (std::find(g.Devices.begin(), g.Devices.end(), d) != g.Devices.end()) return true;
  return std::any_of(g.Tools.begin(), g.Tools.end(),
                     [](findings::Tool t) { return t != findings::Tool::Lighthouse; });
}

Measured findingValue(const Rule& rule, const Limit& limit, const AreaGaps& gaps,
                      const compare::Comparison* changes, const findings::Findings* found,
                      const RunDevices& run) {
  if (found == nullptr) return Missing("no findings were gathered");
  const FindingFilter f = findingFilter(limit.Key);
  if (f.NewOnly && !found->StatusMeasured) {
    // Against no baseline, or one that kept no findings, every group would read as new.
    return Missing(changes == nullptr ? std::string("no comparable baseline to tell new findings")
                                      : "the baseline " + changes->BaselineFolder +
                                            " kept no findings of the whole site");
  }
  if (f.Area) {
    if (const auto& why = gaps[static_cast<size_t>(*f.Area)]; !why.empty()) return Missing(why);
  } else {
    for (findings::Area a : findings::kAreas) {
      if (const auto& why = gaps[static_cast<size_t>(a)]; !why.empty()) {
        return Missing(areaWords(a) + " not measured: " + why);
      }
    }
  }
  int64_t n = 0;
  for (const auto& g : found->Groups) {
    if (g.Waived() || (f.NewOnly && g.State != findings::Status::New)) continue;
    if ((f.Area && g.Category != *f.Area) || (f.Level && g.Level != *f.Level)) continue;
    // On a run of one device every group is that device's.
    if (rule.Device && run.Several() && !seenOn(g, *rule.Device)) continue;
    if (std::none_of(g.Pages.begin(), g.Pages.end(),
                     [&rule](const std::string& url) { return rule.Matches(url); })) {
      continue;
    }
    ++n;
  }
  return {static_cast<double>(n), ""};
}

/// The comparison's changes of a page on `d`: each device is compared with the same device of
/// the baseline. A device the baseline did not measure has no baseline to check a drop against,
/// as a page new since the baseline has none.
const compare::PageChange* changeOn(const compare::Comparison* changes, const std::string& url,
                                    config::Device d, const RunDevices& run) {
  if (changes == nullptr) return nullptr;
  const compare::DeviceChanges* device = run.Several() ? changes->On(d) : changes;
  if (device == nullptr || device->NewDevice) return nullptr;
  return device->FindPage(url);
}

/// The assertion of a "maxScoreDrop.*" limit on one page and device, or none when the page has
/// no such drop to check (no baseline, a page new since it, a category never scored).
std::optional<Assertion> dropAssertion(const Rule& rule, const Limit& limit,
                                       const compare::PageChange* changed) {
  if (changed == nullptr) return std::nullopt;
  const compare::Category cat = categoryOf(limit.Key);
  const compare::ScoreChange* s = changed->Find(cat);
  if (s == nullptr && !changed->LostScore(cat)) return std::nullopt;  // never scored: no drop
  // A score the baseline had and this run lost is a drop nobody measured.
  Assertion a = s != nullptr ? CompareWithLimit(rule, limit, {static_cast<double>(-s->Delta()), ""})
                             : CompareWithLimit(rule, limit, Missing(changed->LostWhy));
  a.Passed = a.Passed || (s != nullptr && s->WithinNoise);
  return a;
}

/// Every page limit of `rule` on `page`: each Lighthouse limit once per device the rule holds
/// to, in the run's order, the others (axe, pa11y) once, in the first device's pass; within a
/// device in the order of the keys. With one device that is the order of the keys.
void pageAssertions(const Rule& rule, const audit::AuditResult& page,
                    const compare::Comparison* changes, const RunDevices& run,
                    std::vector<Assertion>& out) {
  bool firstPass = true;
  for (config::Device d : run.Of(rule)) {
    const bool measured = run.Measures(d);
    const audit::LighthouseRun* lh = measured ? audit::LighthouseRunOn(page, d, run.All) : nullptr;
    for (const auto& limit : rule.PageLimits) {
      const bool perDevice = lighthouseLimit(limit.Key);
      if (!perDevice && !firstPass) continue;
      std::optional<Assertion> a;
      if (perDevice && !measured) {
        // Refused at start; a run that got here all the same fails it closed.
        a = CompareWithLimit(
            rule, limit, Missing(std::string("the run did not measure ") + config::DeviceName(d)));
      } else if (limit.Key.starts_with("maxScoreDrop.")) {
        a = dropAssertion(rule, limit, changeOn(changes, page.URL, d, run));
      } else {
        a = CompareWithLimit(rule, limit, pageValue(page, limit.Key, lh, d));
      }
      if (!a) continue;
      a->Page = page.URL;
      if (perDevice && run.Several()) a->Device = d;
      out.push_back(std::move(*a));
    }
    firstPass = false;
  }
}

}  // namespace

Outcome Check(const Budget& budget, const std::vector<audit::AuditResult>& pages,
              const audit::SiteAuditData& site, const compare::Comparison* changes,
              bool siteChecked, const findings::Findings* found, bool wholeList,
              std::span<const config::Device> devices, std::span<const audit::FlowResult> flows) {
  Outcome out;
  out.File = budget.File;
  // Without the run's devices given, a site of flows alone takes them from its first replay.
  const RunDevices run{pages.empty() && devices.empty() && !flows.empty() &&
                               !flows.front().Runs.empty()
                           ? std::vector<config::Device>{flows.front().Runs.front().Device}
                           : findings::RunDevices(pages, devices)};
  std::vector<bool> matched(budget.Rules.size(), false);
  // Whether a rule's pattern matched a page: a rule of finding limits alone checks nothing
  // when it did not, as one of page limits.
  std::vector<bool> matchesPage(budget.Rules.size(), false);
  for (size_t i = 0; i < budget.Rules.size(); ++i) {
    const Rule& rule = budget.Rules[i];
    matchesPage[i] = std::any_of(pages.begin(), pages.end(), [&rule](const audit::AuditResult& r) {
      return rule.Matches(r.URL);
    });
  }
  for (const auto& page : pages) {
    for (size_t i = 0; i < budget.Rules.size(); ++i) {
      const Rule& rule = budget.Rules[i];
      if (rule.PageLimits.empty() || !rule.Matches(page.URL)) continue;
      matched[i] = true;
      pageAssertions(rule, page, changes, run, out.Assertions);
    }
  }
  FlowAssertions(budget, flows, run.All, out.Assertions);
  for (size_t i = 0; i < budget.Rules.size(); ++i) {
    const Rule& rule = budget.Rules[i];
    if ((!rule.PageLimits.empty() && !matched[i]) ||
        (rule.PageLimits.empty() && !rule.FindingLimits.empty() && siteChecked && wholeList &&
         !matchesPage[i])) {
      out.UnmatchedRules.push_back(rule.Number);
    }
    if (!siteChecked) {
      out.SiteLimitsElsewhere = out.SiteLimitsElsewhere || rule.HasSiteLimits();
      continue;
    }
    if (rule.MinObservatoryGrade) out.Assertions.push_back(gradeAssertion(rule, site.Observatory));
    for (const auto& limit : rule.SiteLimits) {
      out.Assertions.push_back(CompareWithLimit(rule, limit, siteValue(site, limit.Key)));
    }
    if (rule.FindingLimits.empty()) continue;
    if (!wholeList) {
      out.SiteLimitsElsewhere = true;
      continue;
    }
    if (!matchesPage[i]) continue;  // unmatched: named above
    const AreaGaps gaps = areaGaps(rule, pages, site, run);
    for (const auto& limit : rule.FindingLimits) {
      Assertion a =
          CompareWithLimit(rule, limit, findingValue(rule, limit, gaps, changes, found, run));
      // A rule without a device counts each group once, whichever devices showed it.
      if (rule.Device && run.Several()) a.Device = *rule.Device;
      out.Assertions.push_back(std::move(a));
    }
  }
  return out;
}

}  // namespace kwa::budget
