#include "report/findings_values.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "report/findings_text.h"

namespace kwa::report {
namespace {

using tpl::List;
using tpl::Record;
using tpl::Value;

/// The statuses a group of this run can have, in the status menu's order.
constexpr findings::Status kGroupStatuses[] = {findings::Status::New, findings::Status::Persisting,
                                               findings::Status::Unknown};

/// The key of a status in the dashboard's status filter.
std::string statusKey(const findings::Group& g) {
  return std::string(" ") + findings::StatusName(g.State) + (g.Waived() ? " waived " : " ");
}

/// " lighthouse axe ": the spaces on both ends let the filter look for " <key> ".
std::string toolKeys(const std::vector<findings::Tool>& tools) {
  std::string out = " ";
  for (findings::Tool t : tools) out += std::string(findings::ToolKey(t)) + " ";
  return out;
}

/// Each tool and rule the group's members came from once, in the members' order.
List rules(const findings::Group& g) {
  List out;
  std::set<std::pair<findings::Tool, std::string>> seen;
  for (const findings::Member& m : g.Members) {
    if (seen.emplace(m.Source, m.Rule).second) {
      out.emplace_back(std::string(findings::ToolName(m.Source)) + " " + m.Rule);
    }
  }
  return out;
}

/// " mobile desktop ": the devices Lighthouse saw the group on, for the dashboard's filter, on
/// a run of several devices; "" on a run of one.
std::string deviceKeys(const findings::Group& g, const findings::Findings& f) {
  if (f.Devices.size() < 2) return "";
  std::string out = " ";
  for (config::Device d : g.Devices) out += std::string(config::DeviceName(d)) + " ";
  return out;
}

int64_t wholeOrNone(std::optional<double> v) {
  return v ? static_cast<int64_t>(std::llround(*v)) : -1;
}

Value groupValue(const findings::Group& g, int64_t rank, const findings::Findings& f,
                 const std::map<std::string, int64_t, std::less<>>& rows) {
  List pages;
  const size_t listed = std::min(g.Pages.size(), kListedGroupPages);
  for (size_t i = 0; i < listed; ++i) {
    auto row = rows.find(g.Pages[i]);
    pages.emplace_back(Record()
                           .Set("URL", g.Pages[i])
                           .Set("Linked", row != rows.end())
                           .Set("Index", row != rows.end() ? row->second : int64_t{-1}));
  }
  List items;
  const size_t itemsListed = std::min(g.Items.size(), kListedGroupItems);
  for (size_t i = 0; i < itemsListed; ++i) {
    items.emplace_back(Record().Set("Target", g.Items[i].Target).Set("Pages", g.Items[i].Pages));
  }
  return Record()
      .Set("Rank", rank)
      .Set("Fingerprint", g.Fingerprint)
      .Set("Title", g.Title)
      .Set("Category", findings::AreaName(g.Category))
      .Set("CategoryKey", findings::AreaKey(g.Category))
      .Set("Severity", findings::SeverityName(g.Level))
      .Set("SeverityOrder", static_cast<int64_t>(g.Level))
      .Set("Tools", GroupToolsText(g, f))
      .Set("ToolKeys", toolKeys(g.Tools))
      .Set("Devices", DevicesText(g, f))
      .Set("DeviceKeys", deviceKeys(g, f))
      .Set("Pages", static_cast<int64_t>(g.Pages.size()))
      .Set("PagesText", PagesText(g.Pages.size(), f.PagesAudited))
      .Set("Savings", SavingsAmount(g))
      .Set("SavingsMs", wholeOrNone(g.SavingsMs))
      .Set("SavingsBytes", wholeOrNone(g.SavingsBytes))
      .Set("Status", StatusText(g, f.StatusMeasured))
      .Set("StatusKey", findings::StatusName(g.State))
      .Set("StatusKeys", statusKey(g))
      .Set("Waived", g.Waived())
      .Set("Rules", rules(g))
      .Set("PageLinks", std::move(pages))
      .Set("MorePages", static_cast<int64_t>(g.Pages.size() - listed))
      .Set("Items", std::move(items))
      .Set("MoreItems", static_cast<int64_t>(g.Items.size() - itemsListed));
}

/// The menu entries of the values present, in the order of `all`.
template <class E, size_t N>
List options(const E (&all)[N], const std::set<E>& present, const char* (*key)(E),
             const char* (*name)(E)) {
  List out;
  for (E e : all) {
    if (present.contains(e)) out.emplace_back(Record().Set("Key", key(e)).Set("Name", name(e)));
  }
  return out;
}

}  // namespace

Value FixFirstValue(const SiteReport& report, size_t limit) {
  const findings::Findings& f = report.Findings;
  // A page's row in the dashboard's table is its place in the report's pages.
  std::map<std::string, int64_t, std::less<>> rows;
  for (size_t i = 0; i < report.Pages.size(); ++i) {
    rows.emplace(report.Pages[i].URL, static_cast<int64_t>(i));
  }
  std::set<findings::Area> areas;
  std::set<findings::Tool> tools;
  std::set<findings::Status> statuses;
  bool waived = false;
  for (const findings::Group& g : f.Groups) {
    areas.insert(g.Category);
    tools.insert(g.Tools.begin(), g.Tools.end());
    statuses.insert(g.State);
    waived = waived || g.Waived();
  }
  List statusOptions =
      options(kGroupStatuses, statuses, findings::StatusName, findings::StatusName);
  if (waived) statusOptions.emplace_back(Record().Set("Key", "waived").Set("Name", "waived"));

  List groups;
  const size_t shown = std::min(f.Groups.size(), limit);
  for (size_t i = 0; i < shown; ++i) {
    groups.emplace_back(groupValue(f.Groups[i], static_cast<int64_t>(i + 1), f, rows));
  }
  List warnings;
  for (const auto& w : f.Warnings) warnings.emplace_back(w);
  // A device menu only where there is a choice: the run's devices that some group shows on.
  List deviceOptions;
  if (f.Devices.size() > 1) {
    for (config::Device d : f.Devices) {
      const bool some = std::any_of(f.Groups.begin(), f.Groups.end(), [d](const auto& g) {
        return std::find(g.Devices.begin(), g.Devices.end(), d) != g.Devices.end();
      });
      if (some) {
        deviceOptions.emplace_back(
            Record().Set("Key", config::DeviceName(d)).Set("Name", config::DeviceName(d)));
      }
    }
  }
  return Record()
      .Set("Empty", f.Groups.empty() ? NoGroupsText(f) : std::string())
      .Set("Total", static_cast<int64_t>(f.Groups.size()))
      .Set("More", static_cast<int64_t>(f.Groups.size() - shown))
      .Set("StatusNote",
           !f.Groups.empty() && !f.StatusMeasured ? std::string(kStatusNotMeasured) : std::string())
      .Set("Categories", options(findings::kAreas, areas, findings::AreaKey, findings::AreaName))
      .Set("ToolOptions", options(findings::kTools, tools, findings::ToolKey, findings::ToolName))
      .Set("StatusOptions", std::move(statusOptions))
      .Set("DeviceOptions", std::move(deviceOptions))
      .Set("Warnings", std::move(warnings))
      .Set("Groups", std::move(groups));
}

}  // namespace kwa::report
