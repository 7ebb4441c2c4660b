#include "findings/extract.h"

#include <unordered_map>

#include "findings/devices.h"
#include "findings/severity.h"

namespace kwa::findings {
namespace {

std::vector<audit::FindingItem> itemsOf(const std::vector<std::string>& targets) {
  std::vector<audit::FindingItem> items;
  items.reserve(targets.size());
  for (const auto& t : targets) {
    if (!t.empty()) items.push_back({t, std::nullopt, std::nullopt});
  }
  return items;
}

void addLighthouse(const audit::LighthouseRun& lh, config::Device device,
                   const Replacements& replaced, std::vector<Finding>& out) {
  for (const auto& f : lh.Findings) {
    Finding x;
    x.Source = Tool::Lighthouse;
    x.Device = device;
    x.Rule = f.ID;
    x.Key = LighthouseKey(f.ID, replaced);
    x.Title = f.Title;
    x.Rank = f.Replaces.empty() ? TitleRank::Lighthouse : TitleRank::Insight;
    x.Category = LighthouseArea(f.Category);
    x.Level = LighthouseSeverity(f);
    x.Items = f.Items;
    x.SavingsMs = f.SavingsMs;
    x.SavingsBytes = f.SavingsBytes;
    out.push_back(std::move(x));
  }
}

void addAxe(const std::vector<audit::AxeViolation>& violations, std::vector<Finding>& out) {
  for (const auto& v : violations) {
    Finding x;
    x.Source = Tool::Axe;
    x.Rule = v.ID;
    x.Key = AxeKey(v.ID);
    x.Title = !v.Help.empty()          ? std::string_view(v.Help)
              : !v.Description.empty() ? std::string_view(v.Description)
                                       : std::string_view(v.ID);
    x.Rank = TitleRank::Axe;
    x.Category = Area::Accessibility;
    x.Level = AxeSeverity(v.Impact);
    x.Items = itemsOf(v.Targets);
    out.push_back(std::move(x));
  }
}

void addPa11y(const std::vector<audit::Pa11yIssue>& issues, std::vector<Finding>& out) {
  for (const auto& i : issues) {
    Finding x;
    x.Source = Tool::Pa11y;
    x.Rule = i.Code;
    x.Key = Pa11yKey(i.Code);
    x.Title = i.Message.empty() ? i.Code : i.Message;
    x.Rank = TitleRank::Pa11y;
    x.Category = Area::Accessibility;
    x.Level = Pa11ySeverity(i.Type);
    if (!i.Selector.empty()) x.Items.push_back({i.Selector, std::nullopt, std::nullopt});
    out.push_back(std::move(x));
  }
}

/// The coach's heading as an area: its privacy advice (security headers, HTTPS) is security,
/// its best practice (meta description, language, ...) best practices; anything else, and
/// advice of a journal that kept no heading, performance.
Area coachArea(std::string_view heading) {
  if (heading == "privacy") return Area::Security;
  if (heading == "bestpractice") return Area::BestPractices;
  if (heading == "accessibility") return Area::Accessibility;
  return Area::Performance;
}

void addCoach(const std::vector<audit::CoachAdvice>& advice, std::vector<Finding>& out) {
  for (const auto& a : advice) {
    Finding x;
    x.Source = Tool::Sitespeed;
    x.Rule = a.ID;
    x.Key = CoachKey(a.ID);
    x.Title = a.Title.empty() ? a.ID : a.Title;
    x.Rank = TitleRank::Coach;
    x.Category = coachArea(a.Category);
    x.Level = CoachSeverity(a.Score);
    x.Items = itemsOf(a.Offending);
    out.push_back(std::move(x));
  }
}

/// "https://host:8080/" of "https://host:8080/a/b?c"; the address itself when it has no scheme.
std::string siteRoot(const std::string& address) {
  const size_t scheme = address.find("://");
  if (scheme == std::string::npos) return address;
  const size_t end = address.find_first_of("/?#", scheme + 3);
  return address.substr(0, end) + "/";
}

}  // namespace

bool ToolRanOn(const audit::AuditResult& page, Tool tool) {
  if (page.RedirectedToLogin) return false;
  switch (tool) {
    case Tool::Lighthouse:
      for (const audit::LighthouseRun* run : page.LighthouseRuns()) {
        if (run->Audited) return page.FindingsKept;
      }
      return false;
    case Tool::Axe:
      // Every axe rule was always kept; only the elements are new.
      return page.AxeRun.HasRun();
    case Tool::Pa11y:
      return page.Pa11yRun.HasRun() && page.FindingsKept;
    case Tool::Sitespeed:
      return page.SitespeedRun.HasRun() && page.FindingsKept;
    case Tool::ZAP:
    case Tool::SiteOne:
      return false;
  }
  return false;
}

bool PageMeasured(const audit::AuditResult& page) {
  for (Tool t : kTools) {
    if (ToolRanOn(page, t)) return true;
  }
  return false;
}

bool LighthouseRan(const audit::AuditResult& page, const audit::LighthouseRun* run) {
  return run != nullptr && run->Audited && page.FindingsKept && !page.RedirectedToLogin;
}

std::vector<Finding> PageFindings(const audit::AuditResult& page, const Replacements& replaced,
                                  std::span<const config::Device> devices) {
  std::vector<Finding> out;
  // Named by the run's devices, not the record's: with one device its run is the page's only
  // one, whatever device an older record names.
  const std::vector<config::Device> run =
      devices.empty() ? std::vector<config::Device>{page.Lighthouse.Device}
                      : std::vector<config::Device>(devices.begin(), devices.end());
  for (config::Device d : run) {
    const audit::LighthouseRun* lh = audit::LighthouseRunOn(page, d, run);
    if (LighthouseRan(page, lh)) addLighthouse(*lh, d, replaced, out);
  }
  if (ToolRanOn(page, Tool::Axe)) addAxe(page.AxeViolations, out);
  if (ToolRanOn(page, Tool::Pa11y)) addPa11y(page.Pa11yIssues, out);
  if (ToolRanOn(page, Tool::Sitespeed)) addCoach(page.Sitespeed.Advice, out);
  return out;
}

bool ZAPRan(const audit::ZAPResult& zap) {
  return zap.Error.empty() && !zap.Alerts.empty();
}

bool SiteOneRan(const audit::SiteOneResult& siteone) {
  return siteone.Error.empty() && (siteone.TotalURLs > 0 || !siteone.Issues.empty());
}

std::vector<SiteFinding> SiteFindings(const audit::SiteAuditData& site,
                                      const std::vector<audit::AuditResult>& pages) {
  // An address names a page of the run by its own address or where its request ended.
  std::unordered_map<std::string_view, const std::string*> pageOf;
  for (const auto& p : pages) {
    if (!p.FinalURL.empty()) pageOf.try_emplace(p.FinalURL, &p.URL);
  }
  for (const auto& p : pages) pageOf.insert_or_assign(p.URL, &p.URL);
  auto runPage = [&](const std::string& address) -> const std::string* {
    auto it = pageOf.find(address);
    return it == pageOf.end() ? nullptr : it->second;
  };

  std::vector<SiteFinding> out;
  if (ZAPRan(site.ZAP)) {
    for (const auto& a : site.ZAP.Alerts) {
      SiteFinding s;
      s.What.Source = Tool::ZAP;
      s.What.Rule = a.PluginID.empty() ? a.Name : a.PluginID;
      s.What.Key = ZAPKey(a);
      s.What.OwnTitle = a.Name;
      s.What.Rank = TitleRank::ZAP;
      s.What.Category = Area::Security;
      s.What.Level = ZAPSeverity(a.Risk);
      s.What.Items = itemsOf(a.URLs);
      for (const auto& address : a.URLs) {
        const std::string* page = runPage(address);
        s.Pages.push_back(page != nullptr ? *page : siteRoot(address));
      }
      // An alert that named no address is still the site's problem.
      if (s.Pages.empty() && !pages.empty()) s.Pages.push_back(siteRoot(pages.front().URL));
      if (!s.Pages.empty()) out.push_back(std::move(s));
    }
  }
  if (SiteOneRan(site.SiteOne)) {
    for (const auto& i : site.SiteOne.Issues) {
      if (i.URL.empty()) continue;
      SiteFinding s;
      s.What.Source = Tool::SiteOne;
      s.What.Rule = i.URL;
      s.What.Key = LinkKey(i.URL);
      s.What.OwnTitle = "Broken link: " + i.URL + (i.Message.empty() ? "" : " (" + i.Message + ")");
      s.What.Rank = TitleRank::Link;
      s.What.Category = Area::Links;
      s.What.Level = kBrokenLinkSeverity;
      s.What.Items.push_back({i.URL, std::nullopt, std::nullopt});
      const std::string& on = i.Source.empty() ? i.URL : i.Source;
      const std::string* page = runPage(on);
      s.Pages.push_back(page != nullptr ? *page : on);
      out.push_back(std::move(s));
    }
  }
  return out;
}

std::string GroupTitle(const Finding& f) {
  const std::string_view words = f.Words();
  if (f.Source != Tool::Pa11y) return std::string(words.empty() ? f.Rule : words);
  // pa11y's messages go on with the page's own values ("a contrast ratio of 2.85:1", a
  // duplicated id in quotes): the first sentence names the problem.
  std::string_view first = words;
  if (size_t stop = first.find(". "); stop != std::string_view::npos) first = first.substr(0, stop);
  if (first.ends_with('.')) first.remove_suffix(1);
  std::string title;
  bool quoted = false;
  for (char c : first) {
    if (c == '"') {
      if (!quoted) title += "\"…\"";
      quoted = !quoted;
    } else if (!quoted) {
      title += c;
    }
  }
  return title.empty() ? f.Rule : title;
}

}  // namespace kwa::findings
