#include "findings/grouping.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "findings/devices.h"
#include "findings/extract.h"
#include "findings/merge_tables.h"
#include "findings/severity.h"

namespace kwa::findings {
namespace {

constexpr size_t kNone = std::numeric_limits<size_t>::max();

void addUp(std::optional<double>& sum, std::optional<double> v) {
  if (v) sum = sum.value_or(0) + *v;
}
void keepLargest(std::optional<double>& best, std::optional<double> v) {
  if (v && (!best || *v > *best)) best = v;
}

/// One group while the findings come in. Each group's findings arrive in page order (the
/// pages' own, then the site checks' sorted by page), so a page is new when its order differs
/// from the last one's.
struct Builder {
  Group G;
  size_t LastOrder = kNone;
  uint32_t ToolMask = 0;
  uint32_t DeviceMask = 0;  ///< the devices of its Lighthouse members
  /// The wording and area of the member that names the group (see TitleRank).
  std::string Title;
  Area Category = Area::Performance;
  TitleRank NamedBy = TitleRank::Link;
  bool HasName = false;
  struct ItemCount {
    int64_t Pages = 0;
    size_t LastPage = kNone;
  };
  std::unordered_map<std::string, ItemCount> ItemPages;
  /// The largest savings a member of the group gave on the page being read: an insight and
  /// the audit it replaces report the same saving twice, so a page counts its largest once.
  std::optional<double> PageMs, PageBytes;

  void flushPage() {
    addUp(G.SavingsMs, PageMs);
    addUp(G.SavingsBytes, PageBytes);
    PageMs.reset();
    PageBytes.reset();
  }

  void add(Finding&& f, size_t order, const std::string& page) {
    if (G.Pages.empty() || order != LastOrder) {
      flushPage();
      G.Pages.push_back(page);
      LastOrder = order;
    }
    const size_t at = G.Pages.size() - 1;
    if (G.Members.empty() || f.Level < G.Level) G.Level = f.Level;
    ToolMask |= 1u << static_cast<unsigned>(f.Source);
    if (f.Device) DeviceMask |= 1u << static_cast<unsigned>(*f.Device);
    keepLargest(PageMs, f.SavingsMs);
    keepLargest(PageBytes, f.SavingsBytes);

    Member m;
    m.Source = f.Source;
    m.Page = at;
    m.SavingsMs = f.SavingsMs;
    m.SavingsBytes = f.SavingsBytes;
    m.Device = f.Device;
    m.Items.reserve(f.Items.size());
    for (auto& item : f.Items) {
      ItemCount& c = ItemPages[item.Target];
      if (c.LastPage != at) {
        ++c.Pages;
        c.LastPage = at;
      }
      m.Items.push_back(std::move(item.Target));
    }
    if (!HasName || f.Rank < NamedBy) {
      Title = GroupTitle(f);
      Category = f.Category;
      NamedBy = f.Rank;
      HasName = true;
    }
    m.Rule = std::move(f.Rule);
    G.Members.push_back(std::move(m));
  }

  Group finish(std::span<const config::Device> devices) {
    flushPage();
    G.Fingerprint = FingerprintOf(G.Key);
    G.Title = std::move(Title);
    G.Category = Category;
    for (Tool t : kTools) {
      if (ToolMask & (1u << static_cast<unsigned>(t))) G.Tools.push_back(t);
    }
    for (config::Device d : devices) {
      if (DeviceMask & (1u << static_cast<unsigned>(d))) G.Devices.push_back(d);
    }
    G.Items.reserve(ItemPages.size());
    for (auto& [target, count] : ItemPages) G.Items.push_back({target, count.Pages});
    std::sort(G.Items.begin(), G.Items.end(), [](const GroupItem& a, const GroupItem& b) {
      return a.Pages != b.Pages ? a.Pages > b.Pages : a.Target < b.Target;
    });
    G.Rank = RankOf(G);
    return std::move(G);
  }
};

class Grouper {
 public:
  void Add(Finding&& f, size_t order, const std::string& page) {
    auto [it, added] = index_.try_emplace(f.Key, builders_.size());
    if (added) {
      builders_.emplace_back();
      builders_.back().G.Key = f.Key;
    }
    builders_[it->second].add(std::move(f), order, page);
  }

  std::vector<Group> Finish(std::span<const config::Device> devices) {
    std::vector<Group> groups;
    groups.reserve(builders_.size());
    for (auto& b : builders_) groups.push_back(b.finish(devices));
    std::sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
      if (a.Rank != b.Rank) return a.Rank > b.Rank;
      const double ab = a.SavingsBytes.value_or(0), bb = b.SavingsBytes.value_or(0);
      if (ab != bb) return ab > bb;
      if (a.Title != b.Title) return a.Title < b.Title;
      return a.Fingerprint < b.Fingerprint;
    });
    return groups;
  }

 private:
  std::unordered_map<std::string, size_t> index_;
  std::deque<Builder> builders_;  ///< a deque: a new group never moves the others
};

/// The site checks' findings, one per page they show on, sorted by page: the run's pages in
/// their order first, then the other addresses in the order they first came.
void addSiteFindings(Grouper& grouper, const audit::SiteAuditData& site,
                     const std::vector<audit::AuditResult>& pages) {
  std::vector<SiteFinding> found = SiteFindings(site, pages);
  if (found.empty()) return;
  std::unordered_map<std::string_view, size_t> orderOf;
  for (size_t i = 0; i < pages.size(); ++i) orderOf.try_emplace(pages[i].URL, i);
  size_t next = pages.size();

  struct OnPage {
    size_t Order;
    size_t From;  ///< index into found
    std::string_view Page;
    std::vector<audit::FindingItem> Items;
  };
  std::vector<OnPage> onPages;
  std::unordered_map<size_t, size_t> atOrder;  // this finding's entry of each page
  for (size_t k = 0; k < found.size(); ++k) {
    const SiteFinding& s = found[k];
    atOrder.clear();
    for (size_t j = 0; j < s.Pages.size(); ++j) {
      auto [it, added] = orderOf.try_emplace(s.Pages[j], next);
      if (added) ++next;
      auto [entry, fresh] = atOrder.try_emplace(it->second, onPages.size());
      if (fresh) onPages.push_back({it->second, k, s.Pages[j], {}});
      if (j < s.What.Items.size()) onPages[entry->second].Items.push_back(s.What.Items[j]);
    }
  }
  std::stable_sort(onPages.begin(), onPages.end(),
                   [](const OnPage& a, const OnPage& b) { return a.Order < b.Order; });
  for (OnPage& o : onPages) {
    Finding f = found[o.From].What;
    f.Items = std::move(o.Items);
    grouper.Add(std::move(f), o.Order, std::string(o.Page));
  }
}

}  // namespace

double RankOf(const Group& g) {
  return static_cast<double>(g.Pages.size()) * SeverityWeight(g.Level) +
         g.SavingsMs.value_or(0) / 1000.0;
}

Findings GroupFindings(const std::vector<audit::AuditResult>& pages,
                       const audit::SiteAuditData& site, std::span<const config::Device> devices) {
  Findings out;
  out.Devices = RunDevices(pages, devices);
  const Replacements replaced(pages);
  Grouper grouper;
  for (size_t i = 0; i < pages.size(); ++i) {
    const audit::AuditResult& page = pages[i];
    if (PageMeasured(page)) ++out.PagesAudited;
    // Every device's findings of a page come under the page's one place in the order: a page
    // seen on both devices is one page of its group, an item on both one item of the page.
    for (Finding& f : PageFindings(page, replaced, out.Devices)) {
      grouper.Add(std::move(f), i, page.URL);
    }
  }
  addSiteFindings(grouper, site, pages);
  out.Groups = grouper.Finish(out.Devices);
  return out;
}

}  // namespace kwa::findings
