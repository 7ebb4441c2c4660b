#include "findings_support.h"

#include <algorithm>
#include <utility>

namespace kwa::testing {

std::string GroupPage(size_t i) {
  return "https://site.example/p" + std::to_string(i);
}

findings::Group MakeGroup(const std::string& title, size_t pages, findings::Severity level,
                          std::vector<findings::Tool> tools, std::optional<double> savingsMs,
                          std::optional<double> savingsBytes, std::vector<std::string> items) {
  findings::Group g;
  g.Key = "test:" + title;
  g.Fingerprint = "0123456789abcdef";
  g.Title = title;
  g.Category = findings::Area::Accessibility;
  g.Level = level;
  g.Tools = std::move(tools);
  for (size_t p = 0; p < pages; ++p) {
    g.Pages.push_back(GroupPage(p));
    for (findings::Tool t : g.Tools) {
      g.Members.push_back({t, std::string(findings::ToolKey(t)) + "-rule", p, items, {}, {}});
    }
  }
  for (const auto& item : items) g.Items.push_back({item, static_cast<int64_t>(pages)});
  g.SavingsMs = savingsMs;
  g.SavingsBytes = savingsBytes;
  g.State = findings::Status::New;
  return g;
}

findings::Findings MakeFindings(size_t count, int64_t audited) {
  findings::Findings f;
  f.PagesAudited = audited;
  f.StatusMeasured = true;
  for (size_t i = 1; i <= count; ++i) {
    f.Groups.push_back(
        MakeGroup("Problem " + std::to_string(i), std::max<size_t>(count - i + 1, 1)));
    f.Groups.back().Rank = static_cast<double>(count - i + 1);
  }
  return f;
}

}  // namespace kwa::testing
