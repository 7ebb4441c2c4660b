#include "budget/junit.h"

#include <cstdint>
#include <map>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace kwa::budget {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

/// The length of the well-formed UTF-8 sequence at the start of `s` whose code point XML
/// allows, or 0.
size_t xmlCharLength(std::string_view s) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return (b0 >= 0x20 || b0 == '\t' || b0 == '\n' || b0 == '\r') ? 1 : 0;
  size_t len = 0;
  uint32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    return 0;
  }
  if (s.size() < len) return 0;
  for (size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len]) return 0;                // overlong
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;  // surrogates
  if (cp == 0xFFFE || cp == 0xFFFF) return 0;  // not characters in XML
  if (cp > 0x10FFFF) return 0;
  return len;
}

/// The assertions of one test case: one page, one measured step of a flow, or the site; one
/// rule and, on a run of several devices, one device (or none, for the limits no device has).
struct Case {
  std::optional<std::string> Page;
  std::optional<FlowPlace> Flow;
  size_t Rule = 0;
  std::optional<config::Device> Device;
  std::vector<const Assertion*> Assertions;

  /// The page's address; "site"; for a flow `flow "Search"`, with its file's name when the
  /// title is not it: `flow "Search" (search.json)`.
  std::string className() const {
    if (Page) return *Page;
    if (!Flow) return "site";
    const std::string title = "flow \"" + Flow->Title + "\"";
    return Flow->Title == Flow->File ? title : title + " (" + Flow->File + ")";
  }

  /// "rule 2", "rule 2 (desktop)"; for a flow's step "step 2 (timespan), rule 2 (desktop)".
  std::string name() const {
    std::string rule = "rule " + std::to_string(Rule);
    if (Device) rule += " (" + std::string(config::DeviceName(*Device)) + ")";
    if (!Flow) return rule;
    return "step " + std::to_string(Flow->Step) + " (" +
           std::string(audit::FlowModeName(Flow->Mode)) + "), " + rule;
  }

  bool hasFailed() const {
    for (const auto* a : Assertions) {
      if (!a->Passed && a->Severity == Level::Error) return true;
    }
    return false;
  }
};

/// The cases in the order their first assertion comes in.
std::vector<Case> testCases(const Outcome& outcome) {
  std::vector<Case> cases;
  // A flow's step by its file, title and number: the page member is none for it.
  using FlowKey = std::optional<std::tuple<std::string, std::string, size_t>>;
  std::map<std::tuple<std::optional<std::string>, FlowKey, size_t, std::optional<config::Device>>,
           size_t>
      index;
  for (const auto& a : outcome.Assertions) {
    const FlowKey flow =
        a.Flow ? FlowKey(std::make_tuple(a.Flow->File, a.Flow->Title, a.Flow->Step)) : FlowKey();
    auto [it, added] = index.try_emplace({a.Page, flow, a.Rule, a.Device}, cases.size());
    if (added) cases.push_back(Case{a.Page, a.Flow, a.Rule, a.Device, {}});
    cases[it->second].Assertions.push_back(&a);
  }
  return cases;
}

/// "minScore.performance ≥ 90: 46" — one limit and what was found.
std::string Line(const Assertion& a) {
  return a.Key + " " + LimitText(a) + ": " + ActualText(a);
}

/// The word before each line of a case's output.
std::string verdict(const Assertion& a) {
  if (a.Passed) return a.NotMeasured() ? "PASS (not measured, allowed)" : "PASS";
  return a.Severity == Level::Warn ? "WARN" : "FAIL";
}

}  // namespace

std::string XmlEscape(std::string_view text, bool attribute) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const size_t len = xmlCharLength(text);
    if (len == 0) {
      out += kReplacement;
      text.remove_prefix(1);
      continue;
    }
    const char c = text[0];
    if (len > 1) {
      out.append(text.substr(0, len));
    } else if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";  // also keeps "]]>" out of element content
    } else if (c == '"') {
      out += "&quot;";
    } else if (c == '\'') {
      out += "&apos;";
    } else if (c == '\r') {
      out += "&#13;";  // a raw CR would be read back as a line feed
    } else if (attribute && c == '\n') {
      out += "&#10;";
    } else if (attribute && c == '\t') {
      out += "&#9;";
    } else {
      out += c;
    }
    text.remove_prefix(len);
  }
  return out;
}

namespace {

/// One <testsuite>: the site's cases, with its counts added to the document's.
std::string suiteXml(const Outcome& outcome, std::string_view suite, size_t& tests,
                     size_t& failures, size_t& skipped) {
  const std::vector<Case> cases = testCases(outcome);
  size_t failed = outcome.NotAudited ? 1 : 0;
  for (const auto& c : cases) failed += c.hasFailed();
  const size_t count = cases.size() + (outcome.NotAudited ? 1 : 0) + outcome.UnmatchedRules.size();
  tests += count;
  failures += failed;
  skipped += outcome.UnmatchedRules.size();
  std::string x = "  <testsuite name=\"" + XmlEscape(suite, true) + "\" tests=\"" +
                  std::to_string(count) + "\" failures=\"" + std::to_string(failed) +
                  "\" errors=\"0\" skipped=\"" + std::to_string(outcome.UnmatchedRules.size()) +
                  "\" time=\"0\">\n";
  if (outcome.NotAudited) {
    // Without it a CI job would read a site that was never audited as a site with no failure.
    const std::string why = "the site was not audited: " + *outcome.NotAudited;
    x += "    <testcase classname=\"site\" name=\"audited\" time=\"0\">\n"
         "      <failure type=\"not audited\" message=\"" +
         XmlEscape(why, true) + "\">" + XmlEscape(why, false) + "</failure>\n    </testcase>\n";
  }
  for (const auto& c : cases) {
    x += "    <testcase classname=\"" + XmlEscape(c.className(), true) + "\" name=\"" +
         XmlEscape(c.name(), true) + "\" time=\"0\">\n";
    std::string log;
    for (const auto* a : c.Assertions) {
      log += verdict(*a) + " " + Line(*a) + "\n";
      if (a->Passed || a->Severity != Level::Error) continue;
      // A flow's case names its step's recorder steps only here: the case name stays the same
      // while the recording is edited around the step.
      const std::string where = a->Flow ? SubjectText(*a) + ": " : "";
      x += "      <failure type=\"budget\" message=\"" + XmlEscape(where + Line(*a), true) + "\">" +
           XmlEscape(where + "rule " + std::to_string(a->Rule) + ", " + a->Key + ": limit " +
                         LimitText(*a) + ", actual " + ActualText(*a),
                     false) +
           "</failure>\n";
    }
    x += "      <system-out>" + XmlEscape(log, false) + "</system-out>\n";
    x += "    </testcase>\n";
  }
  // A rule that matched no page never ran: here <skipped> says exactly that.
  for (size_t rule : outcome.UnmatchedRules) {
    x += "    <testcase classname=\"pages\" name=\"rule " + std::to_string(rule) +
         "\" time=\"0\">\n      <skipped message=\"rule " + std::to_string(rule) +
         " matched no page: it checked nothing\"/>\n    </testcase>\n";
  }
  x += "  </testsuite>\n";
  return x;
}

}  // namespace

std::string JUnitXml(const std::vector<SiteOutcome>& sites, std::string_view file) {
  size_t tests = 0, failures = 0, skipped = 0;
  std::string suites;
  for (const auto& site : sites)
    suites += suiteXml(*site.Result, site.Suite, tests, failures, skipped);
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  x += "<testsuites name=\"budget " + XmlEscape(file, true) + "\" tests=\"" +
       std::to_string(tests) + "\" failures=\"" + std::to_string(failures) +
       "\" errors=\"0\" skipped=\"" + std::to_string(skipped) + "\" time=\"0\">\n";
  x += suites;
  x += "</testsuites>\n";
  return x;
}

std::string JUnitXml(const Outcome& outcome, std::string_view suite) {
  return JUnitXml({SiteOutcome{std::string(suite), &outcome}}, outcome.File);
}

Status WriteJUnit(const std::string& dir, const Outcome& outcome, std::string_view suite) {
  return platform::WriteFile(platform::JoinPath({dir, "junit.xml"}), JUnitXml(outcome, suite),
                             0644);
}

Status WriteJUnit(const std::string& dir, const std::vector<SiteOutcome>& sites,
                  std::string_view file) {
  return platform::WriteFile(platform::JoinPath({dir, "junit.xml"}), JUnitXml(sites, file), 0644);
}

}  // namespace kwa::budget
