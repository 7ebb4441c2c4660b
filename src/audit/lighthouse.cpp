#include "audit/lighthouse.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "audit/browser_setup.h"
#include "audit/json_fields.h"
#include "audit/lighthouse_detail.h"
#include "audit/resource_address.h"
#include "audit/session_browser.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/interrupt.h"
#include "platform/process.h"

namespace kwa::audit {
namespace {

using nlohmann::json;

/// Longest our own browser for a logged-in measurement may take to start and take the session.
constexpr std::chrono::seconds kSessionBrowserLimit{30};

/// One constant for "good enough": a score of exactly 0.9 passes in every comparison below.
constexpr double kPassScore = 0.9;

/// Longest stem kept as it is. With the hash suffix, a "_N" for a repeated stem and
/// ".report.json" the file name stays well under the usual 255-byte limit.
constexpr size_t kMaxStemBytes = 200;

/// Audits whose failure is worth an improvement hint, in the order they are offered.
constexpr std::array<const char*, 22> kOpportunityKeys = {
    "render-blocking-insight",
    "cache-insight",
    "image-delivery-insight",
    "legacy-javascript-insight",
    "network-dependency-tree-insight",
    "dom-size-insight",
    "forced-reflow-insight",
    "duplicated-javascript-insight",
    "modern-http-insight",
    "unused-javascript",
    "unused-css-rules",
    "server-response-time",
    "redirects",
    "total-byte-weight",
    "render-blocking-resources",
    "uses-optimized-images",
    "uses-responsive-images",
    "uses-text-compression",
    "uses-rel-preconnect",
    "uses-http2",
    "efficient-animated-content",
    "uses-long-cache-ttl",
};
constexpr size_t kMaxOpportunities = 5;

/// Items kept per finding. A page with thousands of failing elements would otherwise carry
/// them all through the journal and the grouping; the first fifty name the problem, and the
/// savings come from the audit's own totals where it gives them.
constexpr size_t kMaxFindingItems = 50;
/// Items the report reader keeps per table: room for the duplicates that merge into one item
/// once their cache-busting queries are taken out.
constexpr size_t kMaxKeptItems = 2 * kMaxFindingItems;

struct FailingCheck {
  const char* Key;
  const char* Label;
};
constexpr std::array<FailingCheck, 21> kFailingCheckKeys = {{
    {"color-contrast", "Color contrast"},
    {"image-alt", "Image alt text"},
    {"heading-order", "Heading order"},
    {"label", "Form labels"},
    {"button-name", "Button names"},
    {"link-name", "Link names"},
    {"link-text", "Descriptive link text"},
    {"html-has-lang", "HTML lang attribute"},
    {"target-size", "Touch target size"},
    {"meta-description", "Meta description"},
    {"document-title", "Page title"},
    {"canonical", "Canonical URL"},
    {"hreflang", "hreflang"},
    {"is-crawlable", "Page is crawlable"},
    {"robots-txt", "robots.txt valid"},
    {"crawlable-anchors", "Crawlable anchors"},
    {"errors-in-console", "Console errors"},
    {"inspector-issues", "Browser issues"},
    {"deprecations", "Deprecated APIs"},
    {"is-on-https", "HTTPS"},
    {"third-party-cookies", "Third-party cookies"},
}};

using ::kwa::audit::json::Member;

/// The audit's score when it is a number, else -1 (not applicable, informative, missing).
double auditScore(const json& audits, const char* key) {
  const json* audit = Member(audits, key);
  const json* score = audit ? Member(*audit, "score") : nullptr;
  return score != nullptr && score->is_number() ? score->get<double>() : -1;
}

/// The audit's displayValue when it is non-empty text: Lighthouse's own wording of the value.
std::optional<std::string> auditDisplayValue(const json& audits, const char* key) {
  const json* audit = Member(audits, key);
  const json* value = audit ? Member(*audit, "displayValue") : nullptr;
  if (value == nullptr || !value->is_string()) return std::nullopt;
  const auto& text = value->get_ref<const std::string&>();
  if (text.empty()) return std::nullopt;
  return text;
}

/// The audit's numericValue when it is a finite number.
std::optional<double> auditNumber(const json& audits, const char* key) {
  const json* audit = Member(audits, key);
  const json* value = audit ? Member(*audit, "numericValue") : nullptr;
  if (value == nullptr || !value->is_number()) return std::nullopt;
  double v = value->get<double>();
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

/// Falls back to the key so an opportunity always has something to call it by.
std::string auditTitle(const json& audits, const char* key) {
  const json* audit = Member(audits, key);
  const json* title = audit ? Member(*audit, "title") : nullptr;
  if (title == nullptr || !title->is_string()) return key;
  // A blank title would print as an empty bold mark ("- ****"): the id at least names it.
  std::string text = title->get<std::string>();
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return key;
  return text;
}

/// Whether an audit passed: none without a score.
std::optional<bool> Passed(double score) {
  if (score < 0) return std::nullopt;
  return score >= kPassScore;
}

/// Both halves of a measurement: the number and Lighthouse's wording of it.
Metric auditMetric(const json& audits, const char* key) {
  return {auditNumber(audits, key), auditDisplayValue(audits, key)};
}

/// A category's "score" as the record keeps it: a fraction from 0 to 1, no value for null,
/// absent or a number outside that range (it would overflow every conversion to a whole
/// percentage), and any other JSON value kept as written so the reports can still tell it is
/// not a score.
Score categoryScore(const json& category) {
  const json* score = Member(category, "score");
  if (score == nullptr || score->is_null()) return NoValue{};
  if (score->is_number()) {
    const double f = score->get<double>();
    if (!(f >= 0.0 && f <= 1.0)) return NoValue{};
    return f;
  }
  if (score->is_string()) return score->get<std::string>();
  return score->dump();
}

/// FNV-1a: stable across runs and builds, unlike std::hash, so a long address keeps its
/// file name from one audit to the next.
uint32_t fnv1a32(std::string_view text) {
  uint32_t h = 2166136261u;
  for (unsigned char c : text) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

std::string bracketed(const std::vector<std::string>& args) {
  std::string out = "[";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out += ' ';
    out += args[i];
  }
  return out + "]";
}

/// Score display modes of an audit that passes or fails; the others (informative, manual,
/// notApplicable, error) never make a finding.
bool isScoredMode(std::string_view mode) {
  return mode == "binary" || mode == "numeric" || mode == "metricSavings";
}

/// Builds the report as a JSON tree holding only what is read:
///  - "categories" → each category's "score", "title" and its "auditRefs" (id, weight, group);
///  - "audits" → each audit's score, score display mode, title, display value, numeric value,
///    "replacesAudits", "metricSavings" and, for an audit that may have failed, its "details"
///    reduced to the type, the overall savings and the items (address, element selector,
///    wasted time and bytes; a list's nested tables likewise).
/// A real report is about 5 MB, almost all of it screenshots, traces and node details;
/// skipping those instead of building them halves the cost of a page. The whole text is still
/// checked, so a broken report is refused as a full parse would refuse it.
class ReportReader final : public nlohmann::json_sax<json> {
 public:
  /// The reduced tree, or a discarded value when the text is not valid JSON, with the keys of
  /// the categories in the order the report wrote them (the tree's objects are sorted).
  struct Reduced {
    json Tree;
    std::vector<std::string> CategoryOrder;
  };
  static Reduced Read(const std::string& text) {
    ReportReader reader;
    if (!json::sax_parse(text, &reader) || !reader.stack_.empty()) {
      return {json(json::value_t::discarded), {}};
    }
    return {std::move(reader.root_), std::move(reader.categoryOrder_)};
  }

  bool null() override { return scalar(nullptr); }
  bool boolean(bool v) override { return scalar(v); }
  bool number_integer(number_integer_t v) override { return scalar(v); }
  bool number_unsigned(number_unsigned_t v) override { return scalar(v); }
  bool number_float(number_float_t v, const string_t&) override { return scalar(v); }
  bool string(string_t& v) override { return scalar(std::move(v)); }
  bool binary(binary_t& v) override { return scalar(json::binary(std::move(v))); }

  bool start_object(std::size_t) override { return Open(json::object()); }
  bool start_array(std::size_t) override { return Open(json::array()); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }

  bool key(string_t& k) override {
    if (skipping_ > 0) return true;
    std::optional<Part> child = memberOf(k);
    if (!child) {
      skipNext_ = true;
      return true;
    }
    if (parts_.back() == Part::Categories) categoryOrder_.push_back(k);
    next_ = *child;
    key_ = std::move(k);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  /// What a kept container is in the report; it decides which of its members are kept.
  enum class Part : uint8_t {
    Report,
    Categories,
    Category,
    AuditRefs,
    AuditRef,
    Audits,
    Audit,
    Details,
    Items,
    Item,
    Node,
    Whole,  ///< kept as written: a score, a list of replaced audits, the metric savings
  };

  /// The part the value of member `k` of the open object is, or none when it is not kept.
  std::optional<Part> memberOf(const std::string& k) const {
    switch (parts_.back()) {
      case Part::Report:
        if (k == "categories") return Part::Categories;
        if (k == "audits") return Part::Audits;
        if (k == "finalDisplayedUrl" || k == "finalUrl" || k == "lighthouseVersion") {
          return Part::Whole;
        }
        return std::nullopt;
      case Part::Categories:
        return Part::Category;
      case Part::Category:
        if (k == "auditRefs") return Part::AuditRefs;
        if (k == "score" || k == "displayValue" || k == "title" || k == "numericValue") {
          return Part::Whole;
        }
        return std::nullopt;
      case Part::AuditRef:
        if (k == "id" || k == "weight" || k == "group") return Part::Whole;
        return std::nullopt;
      case Part::Audits:
        return Part::Audit;
      case Part::Audit:
        if (k == "details") {
          if (passedAlready(*stack_.back())) return std::nullopt;
          return Part::Details;
        }
        if (k == "score" || k == "displayValue" || k == "title" || k == "numericValue" ||
            k == "scoreDisplayMode" || k == "replacesAudits" || k == "metricSavings") {
          return Part::Whole;
        }
        return std::nullopt;
      case Part::Details:
        if (k == "items") return Part::Items;
        if (k == "type" || k == "overallSavingsMs" || k == "overallSavingsBytes") {
          return Part::Whole;
        }
        return std::nullopt;
      case Part::Item:
        if (k == "node") return Part::Node;
        if (k == "items") return Part::Items;  // a list's nested table
        if (k == "url" || k == "wastedMs" || k == "wastedBytes" || k == "type") {
          return Part::Whole;
        }
        return std::nullopt;
      case Part::Node:
        if (k == "selector") return Part::Whole;
        return std::nullopt;
      case Part::Whole:
        return Part::Whole;
      case Part::AuditRefs:
      case Part::Items:
        return std::nullopt;  // arrays have no members
    }
    return std::nullopt;
  }

  /// The part an element of the open array is, or none when it is not kept.
  std::optional<Part> elementOf() const {
    switch (parts_.back()) {
      case Part::AuditRefs:
        return Part::AuditRef;
      case Part::Items:
        if (stack_.back()->size() >= kMaxKeptItems) return std::nullopt;
        return Part::Item;
      case Part::Whole:
        return Part::Whole;
      default:
        return std::nullopt;
    }
  }

  /// An audit read so far (Lighthouse writes the score and its mode before the details) that
  /// cannot be a finding: its details are not built.
  static bool passedAlready(const json& audit) {
    if (auto score = audit.find("score"); score != audit.end()) {
      if (score->is_null()) return true;
      if (score->is_number() && score->get<double>() >= kPassScore) return true;
    }
    if (auto mode = audit.find("scoreDisplayMode"); mode != audit.end() && mode->is_string()) {
      return !isScoredMode(mode->get_ref<const std::string&>());
    }
    return false;
  }

  /// Where the next value goes and what it is; none when it is skipped.
  std::optional<Part> enter() {
    if (skipNext_) {
      skipNext_ = false;
      return std::nullopt;
    }
    if (stack_.empty()) return Part::Report;
    if (stack_.back()->is_array()) return elementOf();
    return next_;
  }

  /// Puts a value where the open container wants it and returns where it went. Object
  /// members (a map) never move; an array only grows while its last element is closed.
  json* place(json value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    json& slot = parent[key_];
    slot = std::move(value);
    return &slot;
  }

  bool scalar(json value) {
    if (skipping_ > 0) return true;
    if (!enter()) return true;
    place(std::move(value));
    return true;
  }

  bool Open(json container) {
    if (skipping_ > 0) {
      ++skipping_;
      return true;
    }
    std::optional<Part> part = enter();
    // A kept value deeper than any real report nests is cut off at that depth: writing it
    // back as text recurses once per level, and a report nested a hundred thousand levels
    // deep would otherwise end the whole run by stack overflow.
    if (!part || stack_.size() >= kMaxKeptDepth) {
      ++skipping_;
      return true;
    }
    stack_.push_back(place(std::move(container)));
    parts_.push_back(*part);
    return true;
  }

  bool Close() {
    if (skipping_ > 0) {
      --skipping_;
    } else {
      stack_.pop_back();
      parts_.pop_back();
    }
    return true;
  }

  /// Open containers kept at once: the report, a section, an audit, its details, a list's
  /// items, a nested table's items and its node, and a few levels inside an odd score.
  static constexpr size_t kMaxKeptDepth = 16;

  json root_;
  std::vector<json*> stack_;  ///< the kept containers still open, outermost first
  std::vector<Part> parts_;   ///< what each of them is
  size_t skipping_ = 0;       ///< nesting depth inside a skipped container
  bool skipNext_ = false;     ///< the value of a key not wanted comes next
  Part next_ = Part::Whole;   ///< what the value of the last key kept is
  std::string key_;           ///< the key of the next value in the open object
  std::vector<std::string> categoryOrder_;
};

/// The finite number `value` holds, if any.
std::optional<double> finite(const json* value) {
  if (value == nullptr || !value->is_number()) return std::nullopt;
  const double v = value->get<double>();
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

/// Where an audit sits in the categories: the first category listing it and its largest
/// weight over all of them.
struct Listing {
  std::string Category;
  double Weight = 0;
};

/// Measurements Lighthouse keeps out of the "metrics" group (hidden, or dropped from the score
/// in later versions) but still scores: a slow time to interactive is what the problems cause,
/// not a problem to fix.
bool isMeasurement(std::string_view id) {
  return id == "interactive" || id == "max-potential-fid" || id == "first-meaningful-paint" ||
         id == "first-cpu-idle" || id == "estimated-input-latency";
}

/// The audits the categories score or list, in the order the categories list them. The
/// "metrics" group and the other measurements are left out: those are not problems.
std::vector<std::pair<std::string, Listing>> listedAudits(
    const json& categories, const std::vector<std::string>& categoryOrder) {
  std::vector<std::pair<std::string, Listing>> listed;
  std::unordered_map<std::string, size_t> at;
  std::unordered_set<std::string> seenCategories;
  for (const std::string& name : categoryOrder) {
    if (!seenCategories.insert(name).second) continue;
    const json* category = Member(categories, name.c_str());
    const json* refs = category != nullptr ? Member(*category, "auditRefs") : nullptr;
    if (refs == nullptr || !refs->is_array()) continue;
    for (const json& ref : *refs) {
      const json* id = Member(ref, "id");
      if (id == nullptr || !id->is_string() || id->get_ref<const std::string&>().empty()) continue;
      if (const json* group = Member(ref, "group");
          group != nullptr && group->is_string() && *group == "metrics") {
        continue;
      }
      const double weight = finite(Member(ref, "weight")).value_or(0);
      const std::string& key = id->get_ref<const std::string&>();
      if (isMeasurement(key)) continue;
      auto [it, added] = at.try_emplace(key, listed.size());
      if (added) {
        listed.push_back({key, {name, weight}});
      } else {
        listed[it->second].second.Weight = std::max(listed[it->second].second.Weight, weight);
      }
    }
  }
  return listed;
}

/// Adds the items of one table: a resource by its address (cache-busting query and fragment
/// taken out), an element by its selector. An item named twice (the same file under two
/// cache-busting queries) is one item with the savings of both.
void addItems(const json& items, std::vector<FindingItem>& out, std::optional<double>& wasted) {
  for (const json& item : items) {
    if (!item.is_object()) continue;
    const std::optional<double> ms = finite(Member(item, "wastedMs"));
    const std::optional<double> bytes = finite(Member(item, "wastedBytes"));
    if (bytes) wasted = wasted.value_or(0) + *bytes;
    std::string target;
    if (const json* url = Member(item, "url"); url != nullptr && url->is_string()) {
      target = ResourceAddress(url->get_ref<const std::string&>());
    }
    if (target.empty()) {
      const json* node = Member(item, "node");
      const json* selector = node != nullptr ? Member(*node, "selector") : nullptr;
      if (selector != nullptr && selector->is_string()) target = selector->get<std::string>();
    }
    if (target.empty()) continue;
    auto same = std::find_if(out.begin(), out.end(),
                             [&](const FindingItem& i) { return i.Target == target; });
    if (same == out.end()) {
      if (out.size() == kMaxFindingItems) continue;
      out.push_back({std::move(target), ms, bytes});
      continue;
    }
    if (ms) same->SavingsMs = same->SavingsMs.value_or(0) + *ms;
    if (bytes) same->SavingsBytes = same->SavingsBytes.value_or(0) + *bytes;
  }
}

/// Every audit the categories list that scored below a pass, with its items and savings.
void fillFindings(const json& categories, const std::vector<std::string>& categoryOrder,
                  const json& audits, LighthouseRun& res) {
  for (auto& [id, listing] : listedAudits(categories, categoryOrder)) {
    const json* audit = Member(audits, id.c_str());
    if (audit == nullptr || !audit->is_object()) continue;
    const std::optional<double> score = finite(Member(*audit, "score"));
    if (!score || *score >= kPassScore) continue;
    const json* mode = Member(*audit, "scoreDisplayMode");
    if (mode == nullptr || !mode->is_string() ||
        !isScoredMode(mode->get_ref<const std::string&>())) {
      continue;
    }
    LighthouseFinding f;
    f.ID = id;
    f.Title = auditTitle(audits, id.c_str());
    f.Category = std::move(listing.Category);
    f.Score = *score;
    f.Weight = listing.Weight;
    if (const json* replaces = Member(*audit, "replacesAudits");
        replaces != nullptr && replaces->is_array()) {
      for (const json& r : *replaces) {
        if (r.is_string()) f.Replaces.push_back(r.get<std::string>());
      }
    }
    const json* details = Member(*audit, "details");
    std::optional<double> wasted;
    if (const json* items = details != nullptr ? Member(*details, "items") : nullptr;
        items != nullptr && items->is_array()) {
      const json* type = Member(*details, "type");
      if (type != nullptr && type->is_string() && *type == "list") {
        for (const json& table : *items) {
          const json* nested = Member(table, "items");
          const json* nestedType = Member(table, "type");
          if (nested != nullptr && nested->is_array() && nestedType != nullptr &&
              nestedType->is_string() && *nestedType == "table") {
            addItems(*nested, f.Items, wasted);
          }
        }
      } else {
        addItems(*items, f.Items, wasted);
      }
    }
    f.SavingsMs = details != nullptr ? finite(Member(*details, "overallSavingsMs")) : std::nullopt;
    if (!f.SavingsMs) {
      if (const json* savings = Member(*audit, "metricSavings")) {
        for (const char* metric : {"LCP", "FCP", "TBT"}) {
          if (auto v = finite(Member(*savings, metric))) {
            f.SavingsMs = std::max(f.SavingsMs.value_or(*v), *v);
          }
        }
      }
    }
    f.SavingsBytes =
        details != nullptr ? finite(Member(*details, "overallSavingsBytes")) : std::nullopt;
    if (!f.SavingsBytes) f.SavingsBytes = wasted;
    res.Findings.push_back(std::move(f));
  }
}

void fillFromReport(const json& report, const std::vector<std::string>& categoryOrder,
                    AuditResult& page) {
  LighthouseRun& res = page.Lighthouse;
  // Where the page's load ended: the displayed address of today's reports, the older
  // member of earlier ones.
  for (const char* name : {"finalDisplayedUrl", "finalUrl"}) {
    const json* url = Member(report, name);
    if (url != nullptr && url->is_string() && !url->get_ref<const std::string&>().empty()) {
      page.FinalURL = url->get<std::string>();
      break;
    }
  }
  if (const json* v = Member(report, "lighthouseVersion"); v != nullptr && v->is_string()) {
    res.LighthouseVersion = v->get<std::string>();
  }
  if (const json* categories = Member(report, "categories");
      categories && categories->is_object()) {
    const std::pair<const char*, Score*> wanted[] = {
        {"performance", &res.Performance},
        {"seo", &res.SEO},
        {"accessibility", &res.Accessibility},
        {"best-practices", &res.BestPractices},
    };
    for (const auto& [name, field] : wanted) {
      const json* category = Member(*categories, name);
      if (category != nullptr && category->is_object()) *field = categoryScore(*category);
    }
  }

  const json* found = Member(report, "audits");
  if (found == nullptr || !found->is_object()) return;
  const json& audits = *found;

  res.Metrics.LCP = auditMetric(audits, "largest-contentful-paint");
  res.Metrics.CLS = auditMetric(audits, "cumulative-layout-shift");
  res.Metrics.FCP = auditMetric(audits, "first-contentful-paint");
  res.Metrics.TBT = auditMetric(audits, "total-blocking-time");
  res.Metrics.SI = auditMetric(audits, "speed-index");
  res.Metrics.TTI = auditMetric(audits, "interactive");
  res.Metrics.PageWeight = auditMetric(audits, "total-byte-weight");

  page.Facts.MetaDesc = Passed(auditScore(audits, "meta-description"));
  // Lighthouse has reported the viewport under both keys over its versions.
  page.Facts.HasViewport = Passed(auditScore(audits, "meta-viewport"));
  if (!page.Facts.HasViewport) page.Facts.HasViewport = Passed(auditScore(audits, "viewport"));

  for (const char* key : kOpportunityKeys) {
    double s = auditScore(audits, key);
    if (s < 0 || s >= kPassScore) continue;
    std::optional<std::string> value = auditDisplayValue(audits, key);
    if (!value) continue;  // nor an empty display text
    res.Opportunities.push_back({auditTitle(audits, key), std::move(*value), key});
    if (res.Opportunities.size() == kMaxOpportunities) break;
  }

  for (const auto& check : kFailingCheckKeys) {
    double s = auditScore(audits, check.Key);
    if (s >= 0 && s < kPassScore) {
      res.FailingChecks.emplace_back(check.Label);
      res.FailingAudits.push_back({check.Key, auditTitle(audits, check.Key)});
    }
  }

  if (const json* categories = Member(report, "categories");
      categories != nullptr && categories->is_object()) {
    fillFindings(*categories, categoryOrder, audits, res);
  }
}

}  // namespace

namespace detail {

bool ReadLighthouseReport(const std::string& text, AuditResult& res) {
  auto read = ReportReader::Read(text);
  if (!read.Tree.is_object()) return false;  // also what a parse error gives (discarded)
  fillFromReport(read.Tree, read.CategoryOrder, res);
  return true;
}

}  // namespace detail

std::string SanitizeFilename(const std::string& url) {
  std::string_view rest(url);
  if (rest.starts_with("https://")) rest.remove_prefix(8);
  if (rest.starts_with("http://")) rest.remove_prefix(7);

  // Replacing and collapsing in one pass: an underscore, written or made, never follows
  // another.
  std::string stem;
  stem.reserve(rest.size());
  for (char c : rest) {
    switch (c) {
      case '/':
      case '?':
      case '=':
      case '&':
      case ':':
      case '.':
        c = '_';
        break;
      default:
        break;
    }
    if (c == '_' && !stem.empty() && stem.back() == '_') continue;
    stem += c;
  }
  if (!stem.empty() && stem.back() == '_') stem.pop_back();
  if (!stem.empty() && stem.front() == '_') stem.erase(0, 1);

  if (stem.size() > kMaxStemBytes) {
    // Cut at a character boundary: never inside a UTF-8 sequence (continuation bytes are
    // 10xxxxxx). The hash of the whole address keeps long addresses that share their first
    // 200 bytes apart.
    size_t cut = kMaxStemBytes;
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
    char hash[9];
    std::snprintf(hash, sizeof hash, "%08x", fnv1a32(url));
    stem = stem.substr(0, cut) + "_" + hash;
  }
  return stem;
}

namespace detail {

std::optional<size_t> RepresentativeRun(const std::vector<RunTimes>& runs) {
  auto usable = [](const std::optional<double>& v) { return v && std::isfinite(*v) && *v != 0; };
  std::vector<size_t> valid;
  for (size_t i = 0; i < runs.size(); ++i) {
    if (usable(runs[i].FCP) && usable(runs[i].TTI)) valid.push_back(i);
  }
  if (valid.empty()) return std::nullopt;
  auto median = [&](auto field) {
    std::vector<double> v;
    for (size_t i : valid) v.push_back(*(runs[i].*field));
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  };
  const double fcp = median(&RunTimes::FCP);
  const double tti = median(&RunTimes::TTI);
  auto distance = [&](size_t i) {
    double dFcp = fcp - *runs[i].FCP;
    double dTti = tti - *runs[i].TTI;
    return dFcp * dFcp + dTti * dTti;
  };
  // A stable sort keeps the earlier run first where distance and TTI are equal.
  std::stable_sort(valid.begin(), valid.end(), [&](size_t a, size_t b) {
    double da = distance(a), db = distance(b);
    if (da != db) return da < db;
    return *runs[a].TTI < *runs[b].TTI;
  });
  return valid.front();
}

}  // namespace detail

namespace {

/// One Lighthouse run: whether it ended well, and the record read from its report when that
/// report could be read. A run that ended well with an unreadable report is no failed run:
/// its record stays untouched and its files keep their names.
struct Measured {
  bool RanOK = false;
  std::optional<AuditResult> Record;
  bool Interrupted = false;
};

/// One Lighthouse run on `device` writing `<outBase>.report.json` and `.html`.
Measured measureOnce(const std::string& url, const config::Config& cfg, config::Device device,
                     const std::string& outBase) {
  std::vector<std::string> args = {
      url,
      "--output=json,html",
      "--output-path=" + outBase,
      // Lighthouse silently ignores "--categories=" and scores everything; this is the
      // option that restricts the run to the categories asked for.
      "--only-categories=" + cfg.Categories,
  };
  // Mobile is Lighthouse's own default form factor.
  if (device == config::Device::Desktop) args.emplace_back("--preset=desktop");

  // A logged-in page is measured in a browser of ours holding the session as a browser
  // holds it (cookies scoped to their domains, headers only for the site's hosts), which
  // Lighthouse attaches to; without it the run would audit the login page, so a failure
  // fails the run. The browser ends with this measurement.
  std::unique_ptr<SessionBrowser> browser;
  if (!cfg.Session.empty()) {
    const std::string chrome = cfg.ChromeBin.empty() ? std::string(kDebianChromium) : cfg.ChromeBin;
    auto launched = SessionBrowser::Launch(chrome, cfg.Session, url,
                                           SessionBrowser::Clock::now() + kSessionBrowserLimit);
    if (!launched) {
      if (!platform::Interrupted()) {
        console::Warn("Lighthouse gets no session: " + launched.error().Message);
      }
      return {false, std::nullopt, platform::Interrupted()};
    }
    browser = std::move(*launched);
    args.insert(args.end(), {"--port=" + std::to_string(browser->Port()), "--hostname=127.0.0.1",
                             // A reset would clear the cookies just set.
                             "--disable-storage-reset"});
  } else {
    args.emplace_back(
        "--chrome-flags=--headless --no-sandbox --disable-gpu --disable-dev-shm-usage");
  }
  platform::RunOptions options;
  if (cfg.InfoMode) {
    console::Debug("Lighthouse args: " + bracketed(args));
    options.Out.Console = true;
    options.Err.Console = true;
  } else {
    args.emplace_back("--quiet");
    args.emplace_back("--no-update-notifier");
  }

  // Chromium leaves profile folders in the temporary directory; they go with this one.
  ToolTemp temp = MakeToolTemp("web_audit_lh_");
  options.Env = temp.Env();
  auto run = platform::Run("lighthouse", args, options);
  browser.reset();
  // Lighthouse copies its settings into both reports; whatever of the session a page echoes
  // is masked as well.
  for (const char* ext : {".report.json", ".report.html"}) {
    if (platform::Exists(outBase + ext)) (void)config::ScrubFile(outBase + ext, cfg.Session);
  }
  // An interrupted run is no failure of the page; the page loop drops it.
  if (run && run->Interrupted) return {false, std::nullopt, true};
  if (!run || !run->Ok()) return {};

  auto text = platform::ReadFile(outBase + ".report.json");
  if (!text) return {true, std::nullopt};
  AuditResult res;
  if (!detail::ReadLighthouseReport(*text, res)) return {true, std::nullopt};
  res.Lighthouse.Audited = true;
  return {true, std::move(res)};
}

void removeReports(const std::string& base) {
  for (const char* ext : {".report.json", ".report.html"}) {
    platform::RemoveAll(base + ext);
  }
}

}  // namespace

std::string ReserveStem(const std::string& stem, StemSet& stems) {
  if (stems.insert(stem).second) return stem;
  for (int n = 2;; ++n) {
    std::string candidate = stem + "_" + std::to_string(n);
    if (stems.insert(candidate).second) return candidate;
  }
}

std::string ReportedVersion(const std::vector<AuditResult>& pages,
                            const std::function<std::string()>& fallback) {
  for (const auto& page : pages) {
    if (!page.Lighthouse.LighthouseVersion.empty()) return page.Lighthouse.LighthouseVersion;
  }
  return fallback ? fallback() : std::string();
}

namespace {

/// A page measured on one device: the record of its representative run (with every run's
/// scores in Lighthouse.Runs), whether any run ended well, and whether an interrupt cut it.
struct DeviceMeasured {
  std::optional<AuditResult> Record;
  bool AnyRanOK = false;
  bool Interrupted = false;
};

/// cfg.Runs measurements of the page on `device`, back to back, the kept one's files under
/// `reportBase`.report.*.
DeviceMeasured measureDevice(const std::string& url, const config::Config& cfg,
                             config::Device device, const std::string& reportBase) {
  const int64_t runs = std::max<int64_t>(1, cfg.Runs);
  DeviceMeasured out;
  if (runs == 1) {
    Measured m = measureOnce(url, cfg, device, reportBase);
    out.AnyRanOK = m.RanOK;
    out.Interrupted = m.Interrupted;
    out.Record = std::move(m.Record);
    return out;
  }
  // Each run writes its own files; the representative run's become the page's reports and
  // the others go. No pause between the runs of one page: the site pause is between pages.
  std::vector<std::optional<AuditResult>> measured;
  std::vector<detail::RunTimes> times;
  for (int64_t i = 0; i < runs; ++i) {
    const std::string runBase = reportBase + ".run" + std::to_string(i + 1);
    Measured m = measureOnce(url, cfg, device, runBase);
    out.AnyRanOK = out.AnyRanOK || m.RanOK;
    out.Interrupted = out.Interrupted || m.Interrupted;
    auto& r = m.Record;
    times.push_back(
        r ? detail::RunTimes{r->Lighthouse.Metrics.FCP.Value, r->Lighthouse.Metrics.TTI.Value}
          : detail::RunTimes{});
    measured.push_back(std::move(r));
    if (out.Interrupted) break;
  }
  std::optional<size_t> pick = detail::RepresentativeRun(times);
  if (!pick) {
    // No run has both times (a page that never paints): the first run that was read.
    for (size_t i = 0; i < measured.size() && !pick; ++i) {
      if (measured[i]) pick = i;
    }
  }
  std::vector<CategoryScores> all;
  for (const auto& r : measured) {
    if (r) all.push_back(ShownScores(r->Lighthouse));
  }
  for (size_t i = 0; i < measured.size(); ++i) {
    const std::string runBase = reportBase + ".run" + std::to_string(i + 1);
    if (pick && i == *pick) {
      for (const char* ext : {".report.json", ".report.html"}) {
        std::rename((runBase + ext).c_str(), (reportBase + ext).c_str());
      }
    } else {
      removeReports(runBase);
    }
  }
  if (pick) {
    out.Record = std::move(measured[*pick]);
    out.Record->Lighthouse.Runs = std::move(all);
  }
  return out;
}

}  // namespace

AuditResult RunLighthouse(const std::string& url, const config::Config& cfg, StemSet& stems,
                          std::chrono::milliseconds devicePause) {
  // The stem is reserved even when the run fails: Lighthouse may still have written files
  // under it, and a later page must not overwrite them.
  std::string base = SanitizeFilename(url);
  // An address that is all separators would leave no name at all, and Lighthouse would then
  // write beside the report directory instead of into it.
  if (base.empty()) base = "page";
  const std::string stem = ReserveStem(base, stems);
  const std::vector<config::Device> devices = config::DevicesOf(cfg);
  const bool several = devices.size() > 1;

  // The page's own facts (its final address, its meta description and viewport) come from
  // the first device whose report was read; each device keeps its own Lighthouse run.
  std::optional<AuditResult> page;
  std::vector<LighthouseRun> measured;
  bool anyRanOK = false;
  bool interrupted = false;
  for (size_t i = 0; i < devices.size() && !interrupted; ++i) {
    const config::Device device = devices[i];
    // The site gets the same rest between two devices' measurements as between two pages.
    if (i > 0 && platform::WaitForInterrupt(devicePause)) {
      interrupted = true;
      break;
    }
    if (several) {
      console::Info(std::string("Lighthouse on ") + config::DeviceName(device) + " (" +
                    std::to_string(i + 1) + " of " + std::to_string(devices.size()) + " devices)");
    }
    // With one device the files keep the page's stem alone, as they always have.
    const std::string fileStem = several ? stem + "." + config::DeviceName(device) : stem;
    DeviceMeasured m =
        measureDevice(url, cfg, device, platform::JoinPath({cfg.ReportDir, fileStem}));
    anyRanOK = anyRanOK || m.AnyRanOK;
    interrupted = m.Interrupted;
    LighthouseRun run;
    if (m.Record) {
      run = std::move(m.Record->Lighthouse);
      if (!page) page = std::move(m.Record);
    }
    run.Device = device;
    if (several && !m.AnyRanOK && !interrupted) {
      console::Warn(std::string("Lighthouse failed on ") + config::DeviceName(device) +
                    " for: " + url);
    }
    measured.push_back(std::move(run));
  }
  // A device an interrupt kept from its turn is not measured (the page loop drops the page).
  for (size_t i = measured.size(); i < devices.size(); ++i) {
    measured.emplace_back().Device = devices[i];
  }

  AuditResult res = page ? std::move(*page) : AuditResult{};
  res.Lighthouse = std::move(measured.front());
  res.OtherDevices.assign(std::make_move_iterator(measured.begin() + 1),
                          std::make_move_iterator(measured.end()));
  res.URL = url;
  res.SafeName = stem;
  // Only a page no device could measure is named as failed; one that failed on one device
  // shows that device as not measured.
  if (!anyRanOK) {
    if (!interrupted && !several) console::Warn("Lighthouse failed for: " + url);
    res.SafeName = "error_" + stem;
  }
  return res;
}

}  // namespace kwa::audit
