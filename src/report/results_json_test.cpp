#include "report/results_json.h"

#include <gtest/gtest.h>

#include "discovery/page_facts.h"
#include "platform/files.h"
#include "platform/process.h"
#include "test_support.h"

namespace kwa::report {
namespace {

using kwa::testing::ScratchDir;
using nlohmann::json;

std::string SchemaErrors(const ScratchDir& dir, const json& document) {
  return kwa::testing::ResultsSchemaErrors(dir.Write("doc.json", document.dump()));
}

bool ValidatorPresent() {
  if (!platform::Exists("/usr/bin/python3")) return false;
  auto run = platform::Run("/usr/bin/python3", {"-c", "import jsonschema"});
  return run && run->Ok();
}

SiteReport RichReport(const std::string& dir) {
  SiteReport report;
  report.Cfg.ReportDir = dir;
  report.Cfg.BaseURL = "https://a.example";
  report.Cfg.Domain = "a.example";
  report.Cfg.AuditDateISO = "2026-12-15T10:11:12+01:00";
  report.Cfg.LHVersion = "12.8.2\n";
  report.Cfg.Categories = "performance,seo,accessibility,best-practices";
  report.Cfg.Runs = 3;
  report.Method = "crawler";

  audit::AuditResult good;
  good.URL = "https://a.example/";
  good.SafeName = "a_example";
  good.Lighthouse.Audited = true;
  good.Lighthouse.Performance = 0.905;  // the reports print 90
  good.Lighthouse.SEO = 1.0;
  good.Lighthouse.Accessibility = audit::NoValue{};
  good.Lighthouse.BestPractices = std::string("true");  // not a number: null
  good.Facts.StatusCode = discovery::WholeFactFromText("200");
  good.Facts.Indexability = discovery::IndexFactFromText("Indexable");
  good.Facts.WordCount = discovery::WholeFactFromText("412");
  good.Facts.TitleLength = discovery::WholeFactFromText("31");
  good.Lighthouse.Metrics = {{903.31}, {0.0}, {753.31}, {0.0}, {753.31}, {903.31}, {1595.0}};
  good.Lighthouse.Opportunities = {
      {"Render blocking requests", "Est savings of 130 ms", "render-blocking-insight"}};
  good.Lighthouse.FailingChecks = {"Image alt text"};
  good.Lighthouse.FailingAudits = {{"image-alt", "Image elements do not have `[alt]` attributes"}};
  good.AxeRun = good.Pa11yRun = good.SitespeedRun = audit::ToolRun::Ran();
  good.AxeViolations = {{"image-alt", "critical", "Images must have alternate text", 2},
                        {"odd", "", "no impact", 0}};
  good.Pa11yIssues = {{"WCAG2AA.H37", "error", "Img element missing an alt attribute."}};
  good.Sitespeed = {"33 ms", "146 ms", "N/A", 93};
  good.Lighthouse.Runs = {
      {88, 100, std::nullopt, 90}, {92, 100, std::nullopt, 90}, {90, 100, 70, 90}};

  audit::AuditResult failed;
  failed.URL = "https://a.example/gone";
  failed.SafeName = "error_a_example_gone";
  failed.Facts.StatusCode = discovery::WholeFactFromText("404");
  failed.Facts.Indexability = discovery::IndexFactFromText("Non-Indexable");
  failed.AxeRun = audit::ToolRun::Failed("exit status 1");
  failed.Pa11yRun = audit::ToolRun::Skipped("--skip");
  failed.SitespeedRun = audit::ToolRun::Failed("timed out after 300 s");
  failed.FinalURL = "https://a.example/login?next=%2Fgone";
  failed.RedirectedToLogin = true;
  report.Pages = {good, failed};
  report.Avg = {90, 100, -1, -1};
  report.Site.Observatory = {"B+", "80", ""};
  report.Site.ZAP.Error = "skipped (--skip)";
  report.Site.SiteOne.Error = "siteone-crawler: exit status 2";

  findings::Group alt;
  alt.Fingerprint = "0123456789abcdef";
  alt.Key = "a11y:image-alt";
  alt.Title = "Images lack alternative text";
  alt.Category = findings::Area::Accessibility;
  alt.Level = findings::Severity::Critical;
  alt.Tools = {findings::Tool::Lighthouse, findings::Tool::Axe, findings::Tool::Pa11y};
  alt.Pages = {good.URL};
  alt.Items = {{"img.hero", 1}};
  alt.Members = {{findings::Tool::Axe, "image-alt", 0, {"img.hero"}, std::nullopt, std::nullopt}};
  alt.Rank = 7.5;
  alt.State = findings::Status::New;
  alt.Waiver = findings::WaiverMatch{2, "the vendor's banner", "2027-01-31", false};
  report.Findings.Groups = {alt};
  report.Findings.PagesAudited = 1;
  report.Findings.StatusMeasured = true;
  findings::BaselineGroup gone;
  gone.Fingerprint = "fedcba9876543210";
  gone.Key = "lighthouse:unused-css-rules";
  gone.Title = "Reduce unused CSS";
  gone.Tools = {findings::Tool::Lighthouse};
  gone.Pages = {good.URL};
  report.Findings.Gone = {gone};
  report.Findings.GoneStatus = {findings::Status::Fixed};
  return report;
}

TEST(ResultsJSON, NumbersAreNumbersAndWhatWasNotMeasuredIsNull) {
  ScratchDir dir;
  const json doc = ResultsDocument(RichReport(dir.Path()));
  EXPECT_EQ(doc["schemaVersion"], 3) << "3 since the devices are kept";
  EXPECT_EQ(doc["site"]["date"], "2026-12-15T10:11:12+01:00");
  EXPECT_EQ(doc["site"]["lighthouseVersion"], "12.8.2");
  EXPECT_EQ(doc["site"]["categories"].size(), 4u);
  EXPECT_EQ(doc["site"]["preset"], "mobile");
  EXPECT_EQ(doc["site"]["devices"], json::array({"mobile"}));
  EXPECT_EQ(doc["site"]["runs"], 3);
  EXPECT_EQ(doc["site"]["interrupted"], false);

  const json& good = doc["pages"][0];
  EXPECT_EQ(good["status"], 200);
  EXPECT_EQ(good["indexable"], true);
  EXPECT_EQ(good["words"], 412);
  EXPECT_EQ(good["scores"], json::parse(R"({"performance": 90, "seo": 100,
                                            "accessibility": null, "best-practices": null})"));
  EXPECT_EQ(good["metrics"]["lcp"], 903.31);
  EXPECT_EQ(good["metrics"]["tbt"], 0.0) << "zero is a measurement, not a missing one";
  EXPECT_EQ(good["failingChecks"][0]["id"], "image-alt");
  EXPECT_EQ(good["opportunities"][0]["id"], "render-blocking-insight");
  EXPECT_EQ(good["axe"]["state"], "ran");
  EXPECT_FALSE(good["axe"].contains("reason"));
  EXPECT_EQ(good["axe"]["violations"][1]["impact"], nullptr);
  EXPECT_EQ(good["sitespeed"]["ttfb"], 33);
  EXPECT_EQ(good["sitespeed"]["speedIndex"], nullptr);
  EXPECT_EQ(good["reports"]["html"], "a_example.report.html");
  EXPECT_EQ(good["runs"].size(), 3u);
  EXPECT_EQ(good["spread"]["performance"], json::parse(R"({"min": 88, "max": 92})"));
  EXPECT_EQ(good["spread"]["accessibility"], json::parse(R"({"min": 70, "max": 70})"));
  EXPECT_EQ(good["otherDevices"], json::array()) << "one device";

  const json& failed = doc["pages"][1];
  EXPECT_EQ(failed["status"], 404);
  EXPECT_EQ(failed["indexable"], false);
  EXPECT_EQ(failed["words"], nullptr);
  EXPECT_EQ(failed["audited"], false);
  EXPECT_EQ(failed["redirectedToLogin"], true);
  EXPECT_EQ(good["redirectedToLogin"], false);
  EXPECT_EQ(failed["metrics"]["lcp"], nullptr);
  EXPECT_EQ(failed["axe"], json::parse(R"({"state": "failed", "reason": "exit status 1",
                                           "violations": []})"));
  EXPECT_EQ(failed["pa11y"]["state"], "skipped");
  EXPECT_EQ(failed["sitespeed"]["reason"], "timed out after 300 s");
  EXPECT_EQ(failed["reports"]["html"], nullptr);
  EXPECT_FALSE(failed.contains("runs"));

  EXPECT_EQ(doc["averages"]["accessibility"], nullptr);
  EXPECT_EQ(doc["deviceAverages"], json::parse(R"([{"device": "mobile", "performance": 90,
      "seo": 100, "accessibility": null, "best-practices": null}])"));
  EXPECT_EQ(doc["security"]["observatory"]["score"], 80);
  EXPECT_EQ(doc["security"]["zap"]["state"], "skipped");
  EXPECT_EQ(doc["security"]["siteone"]["state"], "failed");
  EXPECT_EQ(doc["security"]["siteone"]["brokenLinks"], nullptr)
      << "a crawl that failed has no count of broken links, not 0";
}

TEST(ResultsJSON, AnotherToolsWordsGiveTheValueReadFromThem) {
  // A crawler export's or a page list's cells: the summary shows them as they came, the file
  // carries the value read from them, or null.
  struct Case {
    const char* status;
    const char* indexability;
    json wantStatus;
    json wantIndexable;
  } cases[] = {
      {"0301", "indexable (canonical)", 301, true},
      {"abc", "noindex", nullptr, false},
      {"1,234", "yes", nullptr, nullptr},
      {"N/A", "N/A", nullptr, nullptr},
      {"", "", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SiteReport report;
    audit::AuditResult page;
    page.URL = "https://a.example/";
    page.Facts.StatusCode = discovery::WholeFactFromText(c.status);
    page.Facts.Indexability = discovery::IndexFactFromText(c.indexability);
    report.Pages = {page};
    const json doc = ResultsDocument(report);
    EXPECT_EQ(doc["pages"][0]["status"], c.wantStatus) << c.status;
    EXPECT_EQ(doc["pages"][0]["indexable"], c.wantIndexable) << c.indexability;
  }
}

TEST(ResultsJSON, TheFileFollowsItsSchema) {
  if (!ValidatorPresent()) GTEST_SKIP() << "python3-jsonschema missing (scripts/setup.sh)";
  ScratchDir dir;
  SiteReport report = RichReport(dir.Path());
  report.Interrupted = true;
  report.PlannedPages = 7;
  ASSERT_TRUE(GenerateResultsJSON(report));
  auto text = platform::ReadFile(dir.Path() + "/results.json");
  ASSERT_TRUE(text);
  json doc = json::parse(*text);
  // Each page is one line of the file, to grep or diff page by page.
  size_t pageLines = 0;
  for (size_t at = text->find("\n    {\"url\":"); at != std::string::npos;
       at = text->find("\n    {\"url\":", at + 1)) {
    const size_t end = text->find('\n', at + 1);
    json page;
    EXPECT_NO_THROW(
        page = json::parse(text->substr(at + 1, end - at - 1 - (text->at(end - 1) == ','))));
    ++pageLines;
  }
  EXPECT_EQ(pageLines, report.Pages.size());
  EXPECT_EQ(doc["site"]["interrupted"], true);
  EXPECT_EQ(doc["site"]["plannedPages"], 7);
  EXPECT_EQ(SchemaErrors(dir, doc), "");
  EXPECT_EQ(SchemaErrors(dir, ResultsDocument(SiteReport{.Cfg = report.Cfg})), "")
      << "a run without pages";

  // The schema is no rubber stamp: display texts where numbers belong are refused.
  doc["pages"][0]["scores"]["performance"] = "90";
  doc["pages"][0]["metrics"]["lcp"] = "0.9 s";
  doc["pages"][1]["axe"].erase("reason");
  doc["findings"]["groups"][0]["severity"] = "high";
  doc["findings"]["gone"][0]["status"] = "new";
  doc["findings"]["groups"][0]["savings"]["ms"] = "120 ms";
  const std::string errors = SchemaErrors(dir, doc);
  EXPECT_NE(errors.find("'90' is not of type"), std::string::npos) << errors;
  EXPECT_NE(errors.find("'0.9 s' is not of type"), std::string::npos) << errors;
  EXPECT_NE(errors.find("'reason' is a required property"), std::string::npos) << errors;
  EXPECT_NE(errors.find("'high' is not one of"), std::string::npos) << errors;
  EXPECT_NE(errors.find("'new' is not one of"), std::string::npos) << errors;
  EXPECT_NE(errors.find("'120 ms' is not of type"), std::string::npos) << errors;
}

TEST(ResultsJson, ABudgetAssertionOnAFlowStepFitsTheSchema) {
  ScratchDir dir;
  SiteReport report{.Cfg = {}};
  report.Cfg.ReportDir = dir.Path();
  report.Cfg.AuditDateISO = "2026-12-01T10:00:00+00:00";
  budget::Outcome o;
  o.File = "b.json";
  budget::Assertion a;
  a.Flow = budget::FlowPlace{"search.json", "Search", 2, audit::FlowMode::Timespan,
                             "steps 3–5 (click, change, keyDown)"};
  a.Rule = 1;
  a.Key = "maxMetric.inp";
  a.Limit = 200.0;
  a.Why = "the step failed";
  o.Assertions = {a};
  report.Budget = o;
  json doc = ResultsDocument(report);
  const json& flow = doc["budget"]["assertions"][0]["flow"];
  EXPECT_EQ(flow["step"], 2);
  EXPECT_EQ(flow["mode"], "timespan");
  EXPECT_EQ(doc["budget"]["assertions"][0]["page"], nullptr);
  EXPECT_EQ(SchemaErrors(dir, doc), "");
  // The budget's oneOf names no inner error: each fault is tried alone.
  for (const auto& [member, wrong] :
       {std::pair<const char*, json>{"mode", "span"}, std::pair<const char*, json>{"step", 0}}) {
    json bad = doc;
    bad["budget"]["assertions"][0]["flow"][member] = wrong;
    const std::string errors = SchemaErrors(dir, bad);
    EXPECT_NE(errors.find("['budget']"), std::string::npos) << member << ": " << errors;
    EXPECT_NE(errors.find("is not valid under any of the given schemas"), std::string::npos)
        << member << ": " << errors;
  }
}

/// RichReport() measured on mobile and desktop: the first page has a desktop run of two
/// measurements, the second (which Lighthouse did not audit) a failed one.
SiteReport TwoDeviceReport(const std::string& dir) {
  SiteReport report = RichReport(dir);
  report.Cfg.Preset = "mobile,desktop";
  audit::LighthouseRun desktop;
  desktop.Device = config::Device::Desktop;
  desktop.Audited = true;
  desktop.Performance = 0.99;
  desktop.SEO = 0.92;
  desktop.Metrics.LCP = {412.5};
  desktop.Opportunities = {
      {"Reduce unused JavaScript", "Est savings of 40 KiB", "unused-javascript"}};
  desktop.FailingAudits = {{"uses-rel-preconnect", "Preconnect to required origins"}};
  desktop.Runs = {{98, 92, std::nullopt, std::nullopt}, {99, 92, std::nullopt, std::nullopt}};
  report.Pages[0].OtherDevices = {desktop};
  audit::LighthouseRun failed;
  failed.Device = config::Device::Desktop;
  report.Pages[1].OtherDevices = {failed};
  report.DeviceAvg = {{config::Device::Mobile, report.Avg},
                      {config::Device::Desktop, {99, 92, -1, -1}}};
  return report;
}

TEST(ResultsJSON, EachDevicesResultsAreKeptBesideTheFirstDevicesOwn) {
  ScratchDir dir;
  const json doc = ResultsDocument(TwoDeviceReport(dir.Path()));
  EXPECT_EQ(doc["site"]["preset"], "mobile,desktop");
  EXPECT_EQ(doc["site"]["devices"], json::array({"mobile", "desktop"}));

  const json& good = doc["pages"][0];
  // The members of version 2 are the first device's, its reports named for it.
  EXPECT_EQ(good["scores"]["performance"], 90);
  EXPECT_EQ(good["reports"]["html"], "a_example.mobile.report.html");
  EXPECT_EQ(good["reports"]["json"], "a_example.mobile.report.json");
  ASSERT_EQ(good["otherDevices"].size(), 1u);
  const json& desktop = good["otherDevices"][0];
  EXPECT_EQ(desktop["device"], "desktop");
  EXPECT_EQ(desktop["audited"], true);
  EXPECT_EQ(desktop["scores"], json::parse(R"({"performance": 99, "seo": 92,
                                              "accessibility": null, "best-practices": null})"));
  EXPECT_EQ(desktop["metrics"]["lcp"], 412.5);
  EXPECT_EQ(desktop["metrics"]["tbt"], nullptr);
  EXPECT_EQ(desktop["opportunities"][0]["id"], "unused-javascript");
  EXPECT_EQ(desktop["failingChecks"][0]["id"], "uses-rel-preconnect");
  EXPECT_EQ(desktop["reports"]["html"], "a_example.desktop.report.html");
  EXPECT_EQ(desktop["runs"].size(), 2u);
  EXPECT_EQ(desktop["spread"]["performance"], json::parse(R"({"min": 98, "max": 99})"));
  EXPECT_FALSE(desktop.contains("axe")) << "axe runs once a page: the page's own member";

  const json& failed = doc["pages"][1]["otherDevices"][0];
  EXPECT_EQ(failed["audited"], false);
  EXPECT_EQ(failed["reports"]["html"], nullptr);
  EXPECT_EQ(failed["scores"]["performance"], nullptr);
  EXPECT_FALSE(failed.contains("runs"));

  EXPECT_EQ(doc["averages"]["performance"], 90) << "the first device's";
  EXPECT_EQ(doc["deviceAverages"], json::parse(R"([
      {"device": "mobile", "performance": 90, "seo": 100, "accessibility": null,
       "best-practices": null},
      {"device": "desktop", "performance": 99, "seo": 92, "accessibility": null,
       "best-practices": null}])"));
}

TEST(ResultsJSON, ATwoDeviceFileFollowsItsSchema) {
  if (!ValidatorPresent()) GTEST_SKIP() << "python3-jsonschema missing (scripts/setup.sh)";
  ScratchDir dir;
  SiteReport report = TwoDeviceReport(dir.Path());
  // With a comparison in which desktop is new.
  compare::Comparison changes;
  changes.BaselineFolder = "a.example_20261214_093000";
  changes.BaselineDate = "2026-12-14T09:30:00+01:00";
  compare::DeviceChanges desktop;
  desktop.Device = config::Device::Desktop;
  desktop.NewDevice = true;
  desktop.NoLongerMeasured = {{"https://a.example/gone", "the Lighthouse run failed"}};
  compare::PageChange page;
  page.URL = "https://a.example/";
  desktop.Pages = {page};
  changes.OtherDevices = {desktop};
  changes.Pages = {page};
  report.Changes = changes;
  json doc = ResultsDocument(report);
  EXPECT_EQ(SchemaErrors(dir, doc), "");
  EXPECT_EQ(doc["comparison"]["otherDevices"][0]["newDevice"], true);

  // Devices the schema does not know, and a device run without its device, are refused.
  doc["site"]["devices"] = json::array({"mobile", "tablet"});
  doc["pages"][0]["otherDevices"][0].erase("device");
  doc["deviceAverages"][1]["device"] = "watch";
  const std::string errors = SchemaErrors(dir, doc);
  EXPECT_NE(errors.find("'tablet' is not one of"), std::string::npos) << errors;
  EXPECT_NE(errors.find("'device' is a required property"), std::string::npos) << errors;
  EXPECT_NE(errors.find("'watch' is not one of"), std::string::npos) << errors;
}

TEST(ResultsJSON, BrokenUTF8FromAPageDoesNotCostTheFile) {
  ScratchDir dir;
  SiteReport report = RichReport(dir.Path());
  report.Pages[0].URL = "https://a.example/\xff\xfe";
  ASSERT_TRUE(GenerateResultsJSON(report));
  auto doc =
      json::parse(platform::ReadFile(dir.Path() + "/results.json").value_or(""), nullptr, false);
  ASSERT_FALSE(doc.is_discarded());
  EXPECT_EQ(doc["pages"][0]["url"], "https://a.example/\xef\xbf\xbd\xef\xbf\xbd");
}

}  // namespace
}  // namespace kwa::report
