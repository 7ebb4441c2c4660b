#include "report/findings_json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "report/results_json.h"
#include "test_support.h"

namespace kwa::report {
namespace {

using nlohmann::json;

/// Two groups (one merged across tools with savings and a waiver, one with neither) and two
/// of the baseline's groups gone, one fixed and one not measured again.
findings::Findings Sample() {
  using findings::Tool;
  findings::Findings f;
  f.PagesAudited = 3;
  f.StatusMeasured = true;

  findings::Group css;
  css.Fingerprint = "00000000000000aa";
  css.Key = "lighthouse:render-blocking-insight";
  css.Title = "Render blocking requests";
  css.Category = findings::Area::Performance;
  css.Level = findings::Severity::Serious;
  css.Tools = {Tool::Lighthouse};
  css.Pages = {"https://a.example/", "https://a.example/b"};
  css.Items = {{"https://a.example/site.css", 2}, {"https://a.example/b.js", 1}};
  css.SavingsMs = 280;
  css.Members = {
      {Tool::Lighthouse, "render-blocking-insight", 0, {"https://a.example/site.css"}, 130, 0},
      {Tool::Lighthouse,
       "render-blocking-resources",
       1,
       {"https://a.example/site.css", "https://a.example/b.js"},
       150,
       std::nullopt},
  };
  css.Rank = 12.25;
  css.State = findings::Status::Persisting;
  css.Waiver = findings::WaiverMatch{3, "the theme's CSS", "2026-01-31", true};

  findings::Group lang;
  lang.Fingerprint = "00000000000000bb";
  lang.Key = "a11y:html-has-lang";
  lang.Title = "Page has no \"lang\"\nattribute";  // a line break in outside text
  lang.Category = findings::Area::Accessibility;
  lang.Level = findings::Severity::Serious;
  lang.Tools = {Tool::Axe, Tool::Pa11y};
  lang.Pages = {"https://a.example/b"};
  lang.Members = {{Tool::Axe, "html-has-lang", 0, {"html"}, std::nullopt, std::nullopt},
                  {Tool::Pa11y, "WCAG2AA.Principle3.Guideline3_1.3_1_1.H57.2", 0, {}, {}, {}}};
  lang.State = findings::Status::New;
  f.Groups = {css, lang};

  findings::BaselineGroup fixed;
  fixed.Fingerprint = "00000000000000cc";
  fixed.Key = "zap:10038";
  fixed.Title = "Content Security Policy Header Not Set";
  fixed.Category = findings::Area::Security;
  fixed.Level = findings::Severity::Moderate;
  fixed.Tools = {Tool::ZAP};
  fixed.Pages = {"https://a.example/"};
  findings::BaselineGroup unknown = fixed;
  unknown.Fingerprint = "00000000000000dd";
  unknown.Key = "axe:region";
  unknown.Category = findings::Area::Accessibility;
  unknown.Tools = {Tool::Axe};
  f.Gone = {fixed, unknown};
  f.GoneStatus = {findings::Status::Fixed, findings::Status::Unknown};
  return f;
}

TEST(FindingsJSON, EveryGroupWithItsMembersAndTheGoneOnes) {
  const json doc = json::parse(FindingsText(Sample(), 0));
  EXPECT_EQ(doc["pagesAudited"], 3);
  EXPECT_EQ(doc["statusMeasured"], true);
  ASSERT_EQ(doc["groups"].size(), 2u);

  const json& css = doc["groups"][0];
  EXPECT_EQ(css["fingerprint"], "00000000000000aa");
  EXPECT_EQ(css["key"], "lighthouse:render-blocking-insight");
  EXPECT_EQ(css["category"], "performance");
  EXPECT_EQ(css["severity"], "serious");
  EXPECT_EQ(css["status"], "persisting");
  EXPECT_EQ(css["tools"], json::parse(R"(["lighthouse"])"));
  EXPECT_EQ(css["pages"], json::parse(R"(["https://a.example/", "https://a.example/b"])"));
  EXPECT_EQ(css["items"], json::parse(R"([{"target": "https://a.example/site.css", "pages": 2},
                                          {"target": "https://a.example/b.js", "pages": 1}])"));
  EXPECT_EQ(css["savings"], json::parse(R"({"ms": 280.0, "bytes": null})"))
      << "no member gave bytes: null, not 0";
  EXPECT_EQ(css["rank"], 12.25);
  EXPECT_EQ(css["waiver"], json::parse(R"({"entry": 3, "reason": "the theme's CSS",
                                           "expires": "2026-01-31", "expired": true})"));
  ASSERT_EQ(css["members"].size(), 2u);
  EXPECT_EQ(css["members"][0], json::parse(R"({"tool": "lighthouse",
      "rule": "render-blocking-insight", "page": "https://a.example/",
      "items": ["https://a.example/site.css"], "savings": {"ms": 130.0, "bytes": 0.0}})"))
      << "a saving of 0 bytes was given: 0, not null";
  EXPECT_EQ(css["members"][1]["page"], "https://a.example/b") << "the page by its address";

  const json& lang = doc["groups"][1];
  EXPECT_EQ(lang["title"], "Page has no \"lang\"\nattribute");
  EXPECT_EQ(lang["status"], "new");
  EXPECT_EQ(lang["tools"], json::parse(R"(["axe", "pa11y"])"));
  EXPECT_EQ(lang["waiver"], nullptr);
  EXPECT_EQ(lang["savings"], json::parse(R"({"ms": null, "bytes": null})"));
  EXPECT_EQ(lang["items"], json::array());
  EXPECT_EQ(lang["members"][1]["tool"], "pa11y");
  EXPECT_EQ(lang["members"][1]["items"], json::array());

  ASSERT_EQ(doc["gone"].size(), 2u);
  EXPECT_EQ(doc["gone"][0], json::parse(R"({"fingerprint": "00000000000000cc", "key": "zap:10038",
      "title": "Content Security Policy Header Not Set", "category": "security",
      "severity": "moderate", "status": "fixed", "tools": ["zap"], "devices": [],
      "pages": ["https://a.example/"]})"));
  EXPECT_EQ(doc["gone"][1]["status"], "unknown");
  EXPECT_EQ(doc["gone"][1]["category"], "accessibility");
}

TEST(FindingsJSON, EachGroupSaysOnWhichDevicesLighthouseSawIt) {
  using config::Device;
  findings::Findings f = Sample();
  f.Devices = {Device::Mobile, Device::Desktop};
  f.Groups[0].Devices = {Device::Mobile, Device::Desktop};
  f.Groups[0].Members[0].Device = Device::Mobile;
  f.Groups[0].Members[1].Device = Device::Desktop;
  f.Gone[0].Devices = {Device::Desktop};
  const json doc = json::parse(FindingsText(f, 0));
  EXPECT_EQ(doc["groups"][0]["devices"], json::parse(R"(["mobile", "desktop"])"));
  EXPECT_EQ(doc["groups"][0]["fingerprint"], "00000000000000aa");
  EXPECT_EQ(doc["groups"][0]["members"][0]["device"], "mobile");
  EXPECT_EQ(doc["groups"][0]["members"][1]["device"], "desktop");
  EXPECT_EQ(doc["groups"][1]["devices"], json::array()) << "axe and pa11y: no device";
  EXPECT_FALSE(doc["groups"][1]["members"][0].contains("device"));
  EXPECT_EQ(doc["gone"][0]["devices"], json::parse(R"(["desktop"])"));
  EXPECT_EQ(doc["gone"][1]["devices"], json::array());

  SiteReport report;
  report.Cfg.AuditDateISO = "2026-12-16T10:00:00+00:00";
  report.Findings = f;
  kwa::testing::ScratchDir dir;
  EXPECT_EQ(kwa::testing::ResultsSchemaErrors(dir.Write("results.json", ResultsText(report))), "");
}

TEST(FindingsJSON, AGoneGroupWithoutItsStatusIsNeverFixed) {
  findings::Findings f = Sample();
  f.GoneStatus.resize(1);
  const json doc = json::parse(FindingsText(f, 0));
  EXPECT_EQ(doc["gone"][0]["status"], "fixed");
  EXPECT_EQ(doc["gone"][1]["status"], "unknown");
}

TEST(FindingsJSON, ARunWithoutFindingsHasEmptyListsNotNull) {
  const json doc = json::parse(FindingsText(findings::Findings{}, 0));
  EXPECT_EQ(doc, json::parse(R"({"pagesAudited": 0, "statusMeasured": false, "groups": [],
                                 "gone": []})"));
}

TEST(FindingsJSON, EachGroupIsOneLineOfResultsJson) {
  SiteReport report;
  report.Findings = Sample();
  const std::string text = ResultsText(report);
  const json doc = json::parse(text);
  EXPECT_EQ(doc["schemaVersion"], 3);
  EXPECT_EQ(doc["findings"], json::parse(FindingsText(Sample(), 0)));
  // Group by group, and gone group by gone group, to grep or diff; each line is the whole group.
  for (const char* fingerprint :
       {"00000000000000aa", "00000000000000bb", "00000000000000cc", "00000000000000dd"}) {
    const std::string start = "\n      {\"fingerprint\":\"" + std::string(fingerprint) + "\"";
    const size_t at = text.find(start);
    ASSERT_NE(at, std::string::npos) << fingerprint << "\n" << text;
    const size_t end = text.find('\n', at + 1);
    std::string line = text.substr(at + 1, end - at - 1);
    if (line.ends_with(",")) line.pop_back();
    json group;
    EXPECT_NO_THROW(group = json::parse(line)) << line;
    EXPECT_EQ(group["fingerprint"], fingerprint);
  }
  EXPECT_NE(text.find("\n  \"findings\": {\n    \"pagesAudited\": 3,\n"), std::string::npos)
      << text;
}

}  // namespace
}  // namespace kwa::report
