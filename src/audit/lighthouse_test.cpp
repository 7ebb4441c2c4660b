#include "audit/lighthouse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "audit/lighthouse_detail.h"
#include "platform/console.h"
#include "platform/files.h"
#include "report/display.h"
#include "test_support.h"

namespace kwa::audit {
namespace {

using kwa::testing::FakeBin;
using kwa::testing::ScratchDir;
using kwa::testing::Slurp;

const std::string kFixtures = std::string(kwa::testing::kSourceDir) + "/tests/fixtures/lighthouse";

/// Points PATH at one folder for the life of a test and puts the old value back afterwards.
class PathOverride {
 public:
  explicit PathOverride(const std::string& path) {
    const char* old = std::getenv("PATH");
    had_ = old != nullptr;
    if (had_) old_ = old;
    ::setenv("PATH", path.c_str(), 1);
  }
  ~PathOverride() {
    if (had_) {
      ::setenv("PATH", old_.c_str(), 1);
    } else {
      ::unsetenv("PATH");
    }
  }

 private:
  bool had_ = false;
  std::string old_;
};

/// A stand-in `lighthouse` alone on PATH: it records its arguments (one per line, each run
/// closed by a "--end--" line), copies the current report into place under the output path
/// it was given, writes an HTML report holding the page address, and exits with `exitCode`.
class FakeLighthouse {
 public:
  explicit FakeLighthouse(int exitCode = 0) : bin_(scratch_) {
    bin_.LinkReal("cp");  // before PATH holds nothing but the stand-in
    reports_ = scratch_.Path() + "/reports";
    scratch_.Write("reports/.keep", "");
    report_ = scratch_.Write("report.json", "{}");
    args_ = scratch_.Path() + "/args.txt";
    bin_.AddScript("lighthouse",
                   "out=''\n"
                   "for a in \"$@\"; do\n"
                   "  case \"$a\" in --output-path=*) out=\"${a#--output-path=}\";; "
                   "esac\n"
                   "done\n"
                   "printf '%s\\n' \"$@\" --end-- >> '" +
                       args_ +
                       "'\n"
                       "cp '" +
                       report_ +
                       "' \"$out.report.json\"\n"
                       "printf '%s' \"$1\" > \"$out.report.html\"\n"
                       "exit " +
                       std::to_string(exitCode));
    path_.emplace(bin_.Path());
  }

  void SetReport(const std::string& json) const { scratch_.Write("report.json", json); }
  void UseFixture(const std::string& name) const { SetReport(Slurp(kFixtures + "/" + name)); }

  config::Config Cfg(bool info = false) const {
    config::Config cfg;
    cfg.ReportDir = reports_;
    cfg.Categories = "performance,seo";
    cfg.InfoMode = info;
    return cfg;
  }

  AuditResult Run(const std::string& url, bool info = false) {
    return RunLighthouse(url, Cfg(info), stems_, std::chrono::milliseconds(0));
  }

  /// The arguments of every run so far, one list per run.
  std::vector<std::vector<std::string>> Runs() const {
    std::vector<std::vector<std::string>> runs(1);
    std::string text = Slurp(args_);
    size_t pos = 0;
    while (pos < text.size()) {
      size_t nl = text.find('\n', pos);
      std::string line = text.substr(pos, nl - pos);
      pos = nl + 1;
      if (line == "--end--") {
        runs.emplace_back();
      } else {
        runs.back().push_back(line);
      }
    }
    runs.pop_back();
    return runs;
  }

  const std::string& reports() const { return reports_; }

 private:
  ScratchDir scratch_;
  FakeBin bin_;
  std::optional<PathOverride> path_;
  std::string reports_, report_, args_;
  StemSet stems_;
};

std::string Text(const Score& s) {
  if (std::holds_alternative<NoValue>(s)) return "<none>";
  if (const double* d = std::get_if<double>(&s)) return "number " + std::to_string(*d);
  return "text " + std::get<std::string>(s);
}

void ExpectUntouched(const AuditResult& r) {
  EXPECT_FALSE(r.Lighthouse.Audited);
  for (const Score* s : {&r.Lighthouse.Performance, &r.Lighthouse.SEO, &r.Lighthouse.Accessibility,
                         &r.Lighthouse.BestPractices}) {
    EXPECT_EQ(Text(*s), "text N/A");
  }
  for (const std::string& t :
       {report::FactText(r.Facts.StatusCode), report::FactText(r.Facts.Indexability),
        report::FactText(r.Facts.WordCount), report::FactText(r.Facts.TitleLength),
        report::MetricText(r.Lighthouse.Metrics.LCP), report::MetricText(r.Lighthouse.Metrics.CLS),
        report::MetricText(r.Lighthouse.Metrics.FCP), report::MetricText(r.Lighthouse.Metrics.TBT),
        report::MetricText(r.Lighthouse.Metrics.SI), report::MetricText(r.Lighthouse.Metrics.TTI),
        report::MetricText(r.Lighthouse.Metrics.PageWeight), report::YesNoText(r.Facts.MetaDesc),
        report::YesNoText(r.Facts.HasViewport)}) {
    EXPECT_EQ(t, "N/A");
  }
  EXPECT_TRUE(r.Lighthouse.Opportunities.empty());
  EXPECT_TRUE(r.Lighthouse.FailingChecks.empty());
  EXPECT_TRUE(r.ObservatoryGrade.empty());
}

TEST(SanitizeFilename, SchemesSeparatorsAndUnderscores) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a.b/c/?d=e&f", "a_b_c_d_e_f"},
      {"a.b/", "a_b"},
      {"https://a.b", "a_b"},
      {"http://a.b/", "a_b"},
      {"HTTPS://a.b", "HTTPS_a_b"},
      {"https://a.b//c", "a_b_c"},
      {"https://http://a.b", "a_b"},  // both prefixes go, in that order only
      {"http://https://a.b", "https_a_b"},
      {"http://127.0.0.1:8080/x.html", "127_0_0_1_8080_x_html"},
      {"https://a.b/__x___y_", "a_b_x_y"},  // written underscores collapse too
      {"https://a.b/ä ö#frag", "a_b_ä ö#frag"},
      {"https:///", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SanitizeFilename(c.in), c.out) << c.in;
}

TEST(SanitizeFilename, LongStemsAreCutAtACharacterAndKeptApartByAHash) {
  const std::string base = "https://a.b/";
  const std::string exact = base + std::string(200 - 4, 'x');  // stem "a_b_" + 196 = 200 bytes
  EXPECT_EQ(SanitizeFilename(exact).size(), 200u);

  const std::string longA = base + std::string(300, 'x') + "?q=1";
  const std::string longB = base + std::string(300, 'x') + "?q=2";
  const std::string a = SanitizeFilename(longA);
  const std::string b = SanitizeFilename(longB);
  ASSERT_EQ(a.size(), 209u);
  EXPECT_EQ(a.substr(0, 201), "a_b_" + std::string(196, 'x') + "_");
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef", 201), std::string::npos) << a;
  EXPECT_NE(a, b);
  EXPECT_EQ(a, SanitizeFilename(longA)) << "the same address must give the same name every run";

  // "é" is two bytes; after "a_b_" and 195 "x" the first one takes bytes 199 and 200, so
  // the 200-byte limit falls inside it and the cut backs off to its start.
  const std::string s = SanitizeFilename(base + std::string(195, 'x') + "éééé");
  ASSERT_EQ(s.size(), 208u) << s;
  EXPECT_EQ(s.substr(0, 200), "a_b_" + std::string(195, 'x') + "_");
}

/// The findings read from a saved report of the findings site (tests/fixtures/findings).
std::vector<LighthouseFinding> FindingsOf(const std::string& page) {
  AuditResult r;
  EXPECT_TRUE(detail::ReadLighthouseReport(
      kwa::testing::ReadFixture("findings/" + page + ".report.json"), r));
  return r.Lighthouse.Findings;
}

/// An item without savings.
FindingItem Item(std::string target) {
  return {std::move(target), std::nullopt, std::nullopt};
}

const LighthouseFinding* FindingNamed(const std::vector<LighthouseFinding>& all,
                                      const std::string& id) {
  for (const auto& f : all) {
    if (f.ID == id) return &f;
  }
  return nullptr;
}

TEST(LighthouseFindings, EveryListedAuditBelowAPassInCategoryOrder) {
  const auto findings = FindingsOf("index");
  std::vector<std::string> ids;
  for (const auto& f : findings) ids.push_back(f.ID);
  // Informative, manual and not-applicable audits, the metrics and passing audits are none.
  EXPECT_EQ(ids, (std::vector<std::string>{"cache-insight",
                                           "network-dependency-tree-insight",
                                           "render-blocking-insight",
                                           "viewport-insight",
                                           "render-blocking-resources",
                                           "uses-long-cache-ttl",
                                           "unsized-images",
                                           "viewport",
                                           "button-name",
                                           "color-contrast",
                                           "heading-order",
                                           "html-has-lang",
                                           "image-alt",
                                           "label",
                                           "link-name",
                                           "target-size",
                                           "image-size-responsive",
                                           "font-size",
                                           "errors-in-console",
                                           "meta-description"}));

  const LighthouseFinding* blocking = FindingNamed(findings, "render-blocking-insight");
  ASSERT_NE(blocking, nullptr);
  EXPECT_EQ(blocking->Title, "Render blocking requests");
  EXPECT_EQ(blocking->Category, "performance");
  EXPECT_EQ(blocking->Score, 0);
  EXPECT_EQ(blocking->Replaces, (std::vector<std::string>{"render-blocking-resources"}));
  EXPECT_EQ(blocking->SavingsMs, 250) << "the largest of its metric savings";
  EXPECT_EQ(blocking->SavingsBytes, std::nullopt);
  EXPECT_EQ(blocking->Items, (std::vector<FindingItem>{
                                 {"http://127.0.0.1:8931/static/app.js", 301, std::nullopt},
                                 {"http://127.0.0.1:8931/static/site.css", 151, std::nullopt}}));

  const LighthouseFinding* cache = FindingNamed(findings, "cache-insight");
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->Replaces, (std::vector<std::string>{"uses-long-cache-ttl"}));
  EXPECT_EQ(cache->Score, 0.5);
  EXPECT_EQ(cache->SavingsMs, 0);
  EXPECT_EQ(cache->SavingsBytes, 434 + 324 + 264) << "no overall savings: the items' sum";
  ASSERT_EQ(cache->Items.size(), 3u);
  EXPECT_EQ(cache->Items[2].Target, "http://127.0.0.1:8931/static/logo.png");

  const LighthouseFinding* old = FindingNamed(findings, "render-blocking-resources");
  ASSERT_NE(old, nullptr);
  EXPECT_TRUE(old->Replaces.empty());
  EXPECT_EQ(old->SavingsMs, 331) << "the audit's overall savings come first";

  // An element is named by its selector; a row with a resource and an element by the resource.
  const LighthouseFinding* alt = FindingNamed(findings, "image-alt");
  ASSERT_NE(alt, nullptr);
  EXPECT_EQ(alt->Category, "accessibility");
  EXPECT_EQ(alt->Weight, 10);
  EXPECT_EQ(alt->Items, (std::vector<FindingItem>{Item("body > div#nav > a > img")}));
  const LighthouseFinding* unsized = FindingNamed(findings, "unsized-images");
  ASSERT_NE(unsized, nullptr);
  EXPECT_EQ(unsized->Items,
            (std::vector<FindingItem>{Item("http://127.0.0.1:8931/static/logo.png")}));
  const LighthouseFinding* console = FindingNamed(findings, "errors-in-console");
  ASSERT_NE(console, nullptr);
  EXPECT_EQ(console->Category, "best-practices");
  EXPECT_TRUE(console->Items.empty()) << "a row naming neither is no item";

  // The reports' own lists are what they were.
  AuditResult r;
  ASSERT_TRUE(
      detail::ReadLighthouseReport(kwa::testing::ReadFixture("findings/index.report.json"), r));
  std::vector<std::string> shown;
  for (const auto& o : r.Lighthouse.Opportunities) shown.push_back(o.ID);
  EXPECT_EQ(shown, (std::vector<std::string>{"render-blocking-insight", "cache-insight",
                                             "render-blocking-resources", "uses-long-cache-ttl"}));
  EXPECT_EQ(r.Lighthouse.FailingChecks.size(), 10u);
}

TEST(LighthouseFindings, OneFileUnderTwoCacheBustingQueriesIsOneItem) {
  // The guide page loads app.js as ?v=1234 and as ?v=99: one item with the time of both.
  const auto findings = FindingsOf("guide");
  const LighthouseFinding* blocking = FindingNamed(findings, "render-blocking-insight");
  ASSERT_NE(blocking, nullptr);
  ASSERT_EQ(blocking->Items.size(), 2u);
  EXPECT_EQ(blocking->Items[0].Target, "http://127.0.0.1:8931/static/app.js");
  EXPECT_EQ(blocking->Items[1].Target, "http://127.0.0.1:8931/static/site.css");
}

/// A report of one category listing the audits given, each as its JSON text.
std::string ReportWith(const std::string& refs, const std::string& audits) {
  return R"({"categories":{"performance":{"score":0.5,"auditRefs":[)" + refs +
         R"(]},"seo":{"score":1,"auditRefs":[{"id":"a","weight":4}]}},"audits":{)" + audits + "}}";
}

TEST(LighthouseFindings, WhatMakesAFindingAndWhatItCarries) {
  struct Case {
    const char* name;
    std::string refs;
    std::string audits;
    std::vector<std::string> ids;
  } cases[] = {
      {"a score of exactly 0.9 passes",
       R"({"id":"a","weight":1})",
       R"("a":{"score":0.9,"scoreDisplayMode":"binary"})",
       {}},
      {"each scored mode",
       R"({"id":"a"},{"id":"b"},{"id":"c"})",
       R"("a":{"score":0,"scoreDisplayMode":"binary"},"b":{"score":0.89,"scoreDisplayMode":"numeric"},
          "c":{"score":0.2,"scoreDisplayMode":"metricSavings"})",
       {"a", "b", "c"}},
      {"unscored modes, no score, no mode",
       R"({"id":"a"},{"id":"b"},{"id":"c"},{"id":"d"})",
       R"("a":{"score":0,"scoreDisplayMode":"informative"},"b":{"score":null,"scoreDisplayMode":"binary"},
          "c":{"score":0,"scoreDisplayMode":"manual"},"d":{"score":0})",
       {}},
      {"the metrics group is measurement",
       R"({"id":"m","group":"metrics"},{"id":"b"})",
       R"("m":{"score":0,"scoreDisplayMode":"numeric"},"b":{"score":0,"scoreDisplayMode":"binary"})",
       {"b"}},
      {"measurements outside the metrics group",
       R"({"id":"interactive","group":"hidden"},{"id":"max-potential-fid"},{"id":"b"})",
       R"("interactive":{"score":0,"scoreDisplayMode":"numeric"},
          "max-potential-fid":{"score":0.1,"scoreDisplayMode":"numeric"},
          "b":{"score":0,"scoreDisplayMode":"binary"})",
       {"b"}},
      {"an audit no category lists",
       R"({"id":"b"})",
       R"("x":{"score":0,"scoreDisplayMode":"binary"},"b":{"score":0,"scoreDisplayMode":"binary"})",
       {"b"}},
      {"listed twice is one finding",
       R"({"id":"b"},{"id":"b"},7,{"id":3},{"id":""})",
       R"("b":{"score":0,"scoreDisplayMode":"binary"})",
       {"b"}},
  };
  for (const auto& c : cases) {
    AuditResult r;
    ASSERT_TRUE(detail::ReadLighthouseReport(ReportWith(c.refs, c.audits), r)) << c.name;
    std::vector<std::string> ids;
    for (const auto& f : r.Lighthouse.Findings) ids.push_back(f.ID);
    EXPECT_EQ(ids, c.ids) << c.name;
  }

  // First category listing it, its largest weight anywhere; savings and items as written.
  AuditResult r;
  ASSERT_TRUE(detail::ReadLighthouseReport(
      ReportWith(R"({"id":"a","weight":1})",
                 R"("a":{"score":0.25,"scoreDisplayMode":"metricSavings","title":"A",
                    "metricSavings":{"LCP":120,"FCP":80,"TBT":300,"CLS":0.5,"INP":900},
                    "details":{"type":"opportunity","overallSavingsBytes":2048,"items":[
                      {"url":"http://h/x.js?v=1#f","wastedMs":10,"wastedBytes":100},
                      {"node":{"selector":"div.a","snippet":"<div>"},"wastedBytes":5},
                      {"url":"http://h/x.js?v=2","wastedMs":5},
                      {"url":"","node":{"selector":""}},"row",
                      {"source":{"url":"http://h/y.js"}}]}})"),
      r));
  ASSERT_EQ(r.Lighthouse.Findings.size(), 1u);
  const LighthouseFinding& f = r.Lighthouse.Findings[0];
  EXPECT_EQ(f.Category, "performance");
  EXPECT_EQ(f.Weight, 4);
  EXPECT_EQ(f.Title, "A");
  EXPECT_EQ(f.Score, 0.25);
  EXPECT_EQ(f.SavingsMs, 300) << "the largest of LCP, FCP and TBT";
  EXPECT_EQ(f.SavingsBytes, 2048);
  EXPECT_EQ(f.Items, (std::vector<FindingItem>{{"http://h/x.js", 15, 100}, {"div.a", {}, 5}}));
}

TEST(LighthouseFindings, AListsNestedTablesAndABoundOnItems) {
  std::string rows;
  for (int i = 0; i < 5000; ++i) {
    rows += (i > 0 ? "," : "") + std::string(R"({"node":{"selector":"#n)") + std::to_string(i) +
            R"("},"wastedBytes":1})";
  }
  AuditResult r;
  ASSERT_TRUE(detail::ReadLighthouseReport(
      ReportWith(R"({"id":"l"},{"id":"big"})",
                 R"("l":{"score":0,"scoreDisplayMode":"numeric","details":{"type":"list","items":[
                      {"type":"table","items":[{"url":"http://h/a.css"}]},
                      {"type":"node","selector":"#not-a-table"},
                      {"type":"list-section","value":{"type":"table","items":[{"url":"http://h/z"}]}},
                      {"type":"table","items":[{"url":"http://h/b.css"},{"url":"http://h/a.css"}]}]}},
                    "big":{"score":0,"scoreDisplayMode":"binary","details":{"type":"table","items":[)" +
                     rows + "]}}"),
      r));
  ASSERT_EQ(r.Lighthouse.Findings.size(), 2u);
  EXPECT_EQ(r.Lighthouse.Findings[0].Items,
            (std::vector<FindingItem>{Item("http://h/a.css"), Item("http://h/b.css")}));
  const auto& big = r.Lighthouse.Findings[1].Items;
  ASSERT_EQ(big.size(), 50u) << "a page with thousands of failing nodes keeps the first fifty";
  EXPECT_EQ(big.back().Target, "#n49");
}

TEST(LighthouseFindings, DetailsOfPassingAuditsAreNotKept) {
  // Written before its details, a passing score keeps them out; written after, they are read
  // and then passed over. Either way the passing audit is no finding.
  for (
      const char* audit :
      {R"("a":{"score":1,"scoreDisplayMode":"binary","details":{"items":[{"url":"http://h/"}]}})",
       R"("a":{"details":{"items":[{"url":"http://h/"}]},"score":1,"scoreDisplayMode":"binary"})",
       R"("a":{"scoreDisplayMode":"informative","details":{"items":[{"url":"http://h/"}]},"score":0})"}) {
    AuditResult r;
    ASSERT_TRUE(detail::ReadLighthouseReport(ReportWith(R"({"id":"a"})", audit), r)) << audit;
    EXPECT_TRUE(r.Lighthouse.Findings.empty()) << audit;
  }
}

TEST(RunLighthouse, ReadsEveryFieldFromTheReport) {
  FakeLighthouse lh;
  lh.UseFixture("edge-cases.report.json");
  console::Capture out;
  AuditResult r = lh.Run("https://a.example/page");

  EXPECT_EQ(out.Text(), "") << "a good run prints nothing outside info mode";
  EXPECT_EQ(r.URL, "https://a.example/page");
  EXPECT_EQ(r.SafeName, "a_example_page");
  EXPECT_TRUE(r.Lighthouse.Audited);
  EXPECT_EQ(Text(r.Lighthouse.Performance), "number 0.900000");
  EXPECT_EQ(Text(r.Lighthouse.SEO), "<none>") << "a null score holds no value";
  EXPECT_EQ(Text(r.Lighthouse.Accessibility), "text 0.8") << "a non-number stays as written";
  EXPECT_EQ(Text(r.Lighthouse.BestPractices), "text N/A") << "a category not asked for keeps N/A";
  EXPECT_EQ(report::FormatScore(r.Lighthouse.Accessibility), "N/A");
  EXPECT_EQ(r.SEONum(), -1);

  EXPECT_EQ(report::MetricText(r.Lighthouse.Metrics.LCP), "2.6\u00a0s")
      << "display texts are kept as Lighthouse wrote them";
  EXPECT_EQ(report::MetricText(r.Lighthouse.Metrics.CLS), "N/A") << "empty display text";
  EXPECT_EQ(report::MetricText(r.Lighthouse.Metrics.FCP), "N/A") << "missing audit";
  EXPECT_EQ(report::MetricText(r.Lighthouse.Metrics.TBT), "N/A")
      << "display value that is not text";
  EXPECT_EQ(report::MetricText(r.Lighthouse.Metrics.SI), "1.1\u00a0s");
  EXPECT_EQ(report::MetricText(r.Lighthouse.Metrics.TTI), "2.9\u00a0s");
  EXPECT_EQ(report::MetricText(r.Lighthouse.Metrics.PageWeight), "Total size was 2\u00a0KiB");
  EXPECT_EQ(report::YesNoText(r.Facts.MetaDesc), "Yes") << "0.9 passes";
  EXPECT_EQ(report::YesNoText(r.Facts.HasViewport), "Yes")
      << "null meta-viewport falls back to viewport";
  EXPECT_EQ(report::FactText(r.Facts.StatusCode), "N/A")
      << "crawl metrics are the pipeline's to fill";

  // Table order, not report order; 0.9, null, empty or missing display text and a non-object
  // audit do not qualify; the sixth and seventh qualifying keys are dropped.
  std::vector<std::pair<std::string, std::string>> opportunities;
  for (const auto& o : r.Lighthouse.Opportunities) opportunities.emplace_back(o.Title, o.Value);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Use efficient cache lifetimes", "Est savings of 10\u00a0KiB"},
      {"dom-size-insight", "1,234 elements"},
      {"forced-reflow-insight", "2 reflows"},  // an empty title: the audit's id names it
      {"Reduce unused JavaScript", "Est savings of 20\u00a0KiB"},
      {"Reduce unused CSS", "Est savings of 5\u00a0KiB"},
  };
  EXPECT_EQ(opportunities, expected);

  EXPECT_EQ(r.Lighthouse.FailingChecks,
            (std::vector<std::string>{"Color contrast", "Image alt text", "Link names",
                                      "Page is crawlable", "Third-party cookies"}));
}

TEST(RunLighthouse, ReadsARealReport) {
  // Saved from Lighthouse 12.8.2: a page with a missing alt text, a noindex tag, no
  // description, no viewport and low contrast. Only a few hundred of its members are read;
  // the rest (screenshots, traces, node details) must be passed over without effect.
  FakeLighthouse lh;
  lh.UseFixture("about-page.report.json");
  console::Capture out;
  AuditResult r = lh.Run("http://127.0.0.1:8080/about");
  EXPECT_EQ(r.Lighthouse.LighthouseVersion, "12.8.2");
  EXPECT_EQ(Text(r.Lighthouse.Performance), "number 1.000000");
  EXPECT_EQ(Text(r.Lighthouse.Accessibility), "number 0.710000");
  EXPECT_EQ(Text(r.Lighthouse.BestPractices), "number 0.860000");
  EXPECT_EQ(Text(r.Lighthouse.SEO), "number 0.450000");
  EXPECT_EQ((std::vector<std::string>{report::MetricText(r.Lighthouse.Metrics.LCP),
                                      report::MetricText(r.Lighthouse.Metrics.CLS),
                                      report::MetricText(r.Lighthouse.Metrics.FCP),
                                      report::MetricText(r.Lighthouse.Metrics.TBT),
                                      report::MetricText(r.Lighthouse.Metrics.SI),
                                      report::MetricText(r.Lighthouse.Metrics.TTI),
                                      report::MetricText(r.Lighthouse.Metrics.PageWeight)}),
            (std::vector<std::string>{"0.9\u00a0s", "0", "0.8\u00a0s", "0\u00a0ms", "0.8\u00a0s",
                                      "0.9\u00a0s", "Total size was 2\u00a0KiB"}));
  EXPECT_EQ(report::YesNoText(r.Facts.MetaDesc), "No");
  EXPECT_EQ(report::YesNoText(r.Facts.HasViewport), "No")
      << "meta-viewport is null here, viewport failed";
  std::vector<std::pair<std::string, std::string>> opportunities;
  for (const auto& o : r.Lighthouse.Opportunities) opportunities.emplace_back(o.Title, o.Value);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Render blocking requests", "Est savings of 130\u00a0ms"},
      {"Use efficient cache lifetimes", "Est savings of 0\u00a0KiB"},
      {"Eliminate render-blocking resources", "Est savings of 150\u00a0ms"},
      {"Serve static assets with an efficient cache policy", "2 resources found"},
  };
  EXPECT_EQ(opportunities, expected);
  EXPECT_EQ(r.Lighthouse.FailingChecks,
            (std::vector<std::string>{"Color contrast", "Image alt text", "Meta description",
                                      "Page is crawlable", "Console errors"}));
  ASSERT_EQ(r.Lighthouse.FailingAudits.size(), 5u);
  EXPECT_EQ(r.Lighthouse.FailingAudits[0],
            (AuditRef{"color-contrast",
                      "Background and foreground colors do not have a "
                      "sufficient contrast ratio."}));
  EXPECT_EQ(r.Lighthouse.FailingAudits[3],
            (AuditRef{"is-crawlable", "Page is blocked from indexing"}));
  EXPECT_EQ(r.Lighthouse.Opportunities[0].ID, "render-blocking-insight");
  // The numbers behind the display texts, as machine-readable output needs them.
  EXPECT_DOUBLE_EQ(r.Lighthouse.Metrics.LCP.Value.value_or(-1), 903.3100999999999);
  EXPECT_DOUBLE_EQ(r.Lighthouse.Metrics.FCP.Value.value_or(-1), 753.3100999999999);
  EXPECT_EQ(r.Lighthouse.Metrics.TBT.Value, 0.0) << "zero is a measurement";
  EXPECT_DOUBLE_EQ(r.Lighthouse.Metrics.SI.Value.value_or(-1), 753.3100999999999);
  EXPECT_DOUBLE_EQ(r.Lighthouse.Metrics.TTI.Value.value_or(-1), 903.3100999999999);
  EXPECT_EQ(r.Lighthouse.Metrics.CLS.Value, 0.0);
  EXPECT_EQ(r.Lighthouse.Metrics.PageWeight.Value, 1595.0);
}

TEST(RunLighthouse, PassesTheArgumentsAndRestrictsTheCategories) {
  FakeLighthouse lh;
  console::Capture out;
  lh.Run("https://a.example/page");
  const std::string base = lh.reports() + "/a_example_page";
  ASSERT_EQ(lh.Runs().size(), 1u);
  EXPECT_EQ(lh.Runs()[0], (std::vector<std::string>{
                              "https://a.example/page",
                              "--output=json,html",
                              "--output-path=" + base,
                              "--only-categories=performance,seo",
                              "--chrome-flags=--headless --no-sandbox --disable-gpu "
                              "--disable-dev-shm-usage",
                              "--quiet",
                              "--no-update-notifier",
                          }));
  EXPECT_TRUE(platform::Exists(base + ".report.json"));
  EXPECT_TRUE(platform::Exists(base + ".report.html"));
}

TEST(RunLighthouse, InfoModePrintsTheFiveArguments) {
  FakeLighthouse lh;
  console::Capture out;
  lh.Run("https://a.example/", /*info=*/true);
  ASSERT_EQ(lh.Runs().size(), 1u);
  EXPECT_EQ(lh.Runs()[0].size(), 5u);
  EXPECT_EQ(out.Text(),
            "[DEBUG] Lighthouse args: [https://a.example/ --output=json,html "
            "--output-path=" +
                lh.reports() +
                "/a_example --only-categories=performance,seo --chrome-flags=--headless "
                "--no-sandbox --disable-gpu --disable-dev-shm-usage]\n");
}

TEST(RunLighthouse, AFailedRunIsMarkedAndItsReportIsNotRead) {
  FakeLighthouse lh(/*exitCode=*/1);
  lh.UseFixture("edge-cases.report.json");  // written, as Lighthouse does for a 404 page
  console::Capture out;
  AuditResult r = lh.Run("http://a.example/missing");
  EXPECT_EQ(out.Text(), "[WARN] Lighthouse failed for: http://a.example/missing\n");
  EXPECT_EQ(r.URL, "http://a.example/missing");
  EXPECT_EQ(r.SafeName, "error_a_example_missing");
  ExpectUntouched(r);
}

TEST(RunLighthouse, AMissingLighthouseIsAFailedRun) {
  ScratchDir scratch;
  PathOverride path(scratch.Path());
  config::Config cfg;
  cfg.ReportDir = scratch.Path();
  StemSet stems;
  console::Capture out;
  AuditResult r = RunLighthouse("https://a.example", cfg, stems, std::chrono::milliseconds(0));
  EXPECT_EQ(out.Text(), "[WARN] Lighthouse failed for: https://a.example\n");
  EXPECT_EQ(r.SafeName, "error_a_example");
  ExpectUntouched(r);
}

TEST(RunLighthouse, UnusableReportsLeaveTheRecordSilently) {
  struct Case {
    const char* name;
    const char* json;
  } cases[] = {
      {"not JSON", "<html>oops"},
      {"not an object", "[{\"categories\": {}}]"},
      {"truncated", "{\"categories\": {\"performance\": {\"score\": 1}"},
      {"empty", ""},
      {"trailing text", "{\"categories\": {\"performance\": {\"score\": 1}}} and more"},
      {"broken where nothing is read",
       "{\"categories\": {\"performance\": {\"score\": 1}}, \"timing\": {\"total\": 1,}}"},
  };
  for (const auto& c : cases) {
    FakeLighthouse lh;
    lh.SetReport(c.json);
    console::Capture out;
    AuditResult r = lh.Run("https://a.example");
    EXPECT_EQ(out.Text(), "") << c.name;
    EXPECT_EQ(r.SafeName, "a_example") << c.name;
    ExpectUntouched(r);
  }
}

TEST(RunLighthouse, CategoriesAndAuditsAreReadIndependently) {
  FakeLighthouse lh;
  console::Capture out;

  lh.SetReport(R"({"categories": {"performance": {"score": 0.5}}, "audits": []})");
  AuditResult noAudits = lh.Run("https://a.example/1");
  EXPECT_EQ(Text(noAudits.Lighthouse.Performance), "number 0.500000");
  EXPECT_EQ(report::MetricText(noAudits.Lighthouse.Metrics.LCP), "N/A");
  EXPECT_EQ(report::YesNoText(noAudits.Facts.MetaDesc), "N/A");

  lh.SetReport(R"({"categories": 3, "audits": {"meta-description": {"score": 0},
                  "image-alt": {"score": 0}, "speed-index": {"displayValue": "1 s"}}})");
  AuditResult noCategories = lh.Run("https://a.example/2");
  EXPECT_EQ(Text(noCategories.Lighthouse.Performance), "text N/A");
  EXPECT_EQ(report::MetricText(noCategories.Lighthouse.Metrics.SI), "1 s");
  EXPECT_EQ(report::YesNoText(noCategories.Facts.MetaDesc), "No");
  EXPECT_EQ(noCategories.Lighthouse.FailingChecks,
            (std::vector<std::string>{"Image alt text", "Meta description"}));

  lh.SetReport(R"({"categories": {"seo": {"title": "SEO"}, "accessibility": 0.7,
                  "best-practices": {"score": 1}}})");
  AuditResult odd = lh.Run("https://a.example/3");
  EXPECT_EQ(Text(odd.Lighthouse.SEO), "<none>")
      << "a category without a score member holds no value";
  EXPECT_EQ(Text(odd.Lighthouse.Accessibility), "text N/A") << "a category that is not an object";
  EXPECT_EQ(odd.BPNum(), 100) << "an integer score is a number";

  lh.SetReport(R"({"categories": {"performance": {"score": {"value": [0.5, true]}},
                  "seo": {"score": false}}})");
  AuditResult kept = lh.Run("https://a.example/4");
  EXPECT_EQ(Text(kept.Lighthouse.Performance), R"(text {"value":[0.5,true]})")
      << "kept whole, as written";
  EXPECT_EQ(Text(kept.Lighthouse.SEO), "text false");
}

TEST(RunLighthouse, ABlankTitleIsReplacedByTheAuditID) {
  FakeLighthouse lh;
  console::Capture out;
  lh.SetReport(R"({"audits": {
      "unused-css-rules": {"score": 0.2, "title": " \n", "displayValue": "Est savings of 4 KiB"},
      "image-alt": {"score": 0, "title": ""}}})");
  AuditResult r = lh.Run("https://a.example/untitled");
  ASSERT_EQ(r.Lighthouse.Opportunities.size(), 1u);
  EXPECT_EQ(r.Lighthouse.Opportunities[0].Title, "unused-css-rules");
  ASSERT_EQ(r.Lighthouse.FailingAudits.size(), 1u);
  EXPECT_EQ(r.Lighthouse.FailingAudits[0].Title, "image-alt");
}

/// Lighthouse scores categories from 0 to 1. Anything else is no score: 1e17 and beyond overflow
/// the whole percentage the reports print, and two pages of 5e16 overflow their average.
TEST(RunLighthouse, ScoresOutsideZeroToOneAreNoScores) {
  FakeLighthouse lh;
  console::Capture out;
  lh.SetReport(R"({"categories": {"performance": {"score": 1e17}, "seo": {"score": 1e300},
                  "accessibility": {"score": -0.5}, "best-practices": {"score": 1.0000001}}})");
  AuditResult r = lh.Run("https://a.example/huge");
  EXPECT_TRUE(r.Lighthouse.Audited);
  for (const Score* s : {&r.Lighthouse.Performance, &r.Lighthouse.SEO, &r.Lighthouse.Accessibility,
                         &r.Lighthouse.BestPractices}) {
    EXPECT_EQ(Text(*s), "<none>");
  }
  EXPECT_EQ(r.PerfNum(), -1);
  EXPECT_EQ(report::FormatScore(r.Lighthouse.SEO), "N/A");

  lh.SetReport(R"({"categories": {"performance": {"score": 0}, "seo": {"score": 1},
                  "accessibility": {"score": 5e-324}, "best-practices": {"score": -0.0}}})");
  AuditResult edges = lh.Run("https://a.example/edges");
  EXPECT_EQ(edges.PerfNum(), 0);
  EXPECT_EQ(edges.SEONum(), 100);
  EXPECT_EQ(edges.AccNum(), 0);
  EXPECT_EQ(report::FormatScore(edges.Lighthouse.BestPractices), "0");
}

/// A score kept as text is written back by recursion, once per level: a report nested a hundred
/// thousand arrays deep would end the whole run by stack overflow. Only so much is kept, and the
/// page keeps the rest of its report.
TEST(RunLighthouse, ADeeplyNestedScoreIsCutShort) {
  FakeLighthouse lh;
  console::Capture out;
  const size_t depth = 100000;
  lh.SetReport(R"({"categories": {"performance": {"score": 0.5}, "seo": {"score": )" +
               std::string(depth, '[') + std::string(depth, ']') +
               R"(}}, "audits": {"speed-index": {"displayValue": "2 s"}}})");
  AuditResult r = lh.Run("https://a.example/deep");
  EXPECT_TRUE(r.Lighthouse.Audited);
  EXPECT_EQ(r.PerfNum(), 50);
  EXPECT_EQ(report::MetricText(r.Lighthouse.Metrics.SI), "2 s");
  const std::string seo = Text(r.Lighthouse.SEO);
  EXPECT_TRUE(seo.starts_with("text [[[")) << seo.substr(0, 40);
  EXPECT_LT(seo.size(), 100u);
  EXPECT_EQ(report::FormatScore(r.Lighthouse.SEO), "N/A");
}

TEST(RunLighthouse, PassMarksForMetaDescriptionAndViewport) {
  struct Case {
    const char* audits;
    const char* metaDesc;
    const char* viewport;
  } cases[] = {
      {R"("meta-description": {"score": 1}, "meta-viewport": {"score": 1})", "Yes", "Yes"},
      {R"("meta-description": {"score": 0.9}, "meta-viewport": {"score": 0.89})", "Yes", "No"},
      {R"("meta-description": {"score": 0.89}, "viewport": {"score": 1})", "No", "Yes"},
      {R"("meta-description": {"score": 0}, "meta-viewport": {"score": 0}, "viewport": {"score": 1})",
       "No", "No"},
      {R"("meta-description": {"score": null})", "N/A", "N/A"},
      {R"("meta-description": {"score": "1"}, "meta-viewport": {}, "viewport": {"score": null})",
       "N/A", "N/A"},
  };
  FakeLighthouse lh;
  console::Capture out;
  for (const auto& c : cases) {
    lh.SetReport(std::string(R"({"audits": {)") + c.audits + "}}");
    AuditResult r = lh.Run("https://a.example");
    EXPECT_EQ(report::YesNoText(r.Facts.MetaDesc), c.metaDesc) << c.audits;
    EXPECT_EQ(report::YesNoText(r.Facts.HasViewport), c.viewport) << c.audits;
  }
}

TEST(RunLighthouse, PagesWithTheSameStemKeepTheirOwnReports) {
  FakeLighthouse lh;
  console::Capture out;
  const std::vector<std::string> urls = {"http://a.example", "https://a.example/",
                                         "https://a.example//", "https://a.example/2"};
  std::vector<std::string> names;
  for (const auto& u : urls) names.push_back(lh.Run(u).SafeName);
  EXPECT_EQ(names,
            (std::vector<std::string>{"a_example", "a_example_2", "a_example_3", "a_example_2_2"}));
  for (size_t i = 0; i < urls.size(); ++i) {
    EXPECT_EQ(Slurp(lh.reports() + "/" + names[i] + ".report.html"), urls[i])
        << "each record must name the files of its own run";
  }
}

TEST(RunLighthouse, AFailedRunStillHoldsItsStem) {
  ScratchDir scratch;
  FakeBin bin(scratch);
  bin.AddScript("lighthouse", "exit 1");
  PathOverride path(bin.Path());
  config::Config cfg;
  cfg.ReportDir = scratch.Path();
  StemSet stems;
  console::Capture out;
  EXPECT_EQ(RunLighthouse("https://a.example/", cfg, stems, std::chrono::milliseconds(0)).SafeName,
            "error_a_example");
  EXPECT_EQ(RunLighthouse("http://a.example", cfg, stems, std::chrono::milliseconds(0)).SafeName,
            "error_a_example_2")
      << "files a failed run left behind must not be overwritten by the next page";
}

TEST(RunLighthouse, AnAddressWithoutANameStillWritesIntoTheReportDirectory) {
  FakeLighthouse lh;
  console::Capture out;
  AuditResult r = lh.Run("https:///");
  EXPECT_EQ(r.SafeName, "page");
  EXPECT_EQ(lh.Runs()[0][2], "--output-path=" + lh.reports() + "/page");
}

TEST(RunLighthouse, ALongAddressIsAuditedUnderAShortName) {
  FakeLighthouse lh;
  lh.SetReport(R"({"categories": {"performance": {"score": 1}}})");
  console::Capture out;
  const std::string url = "https://a.example/search?q=" + std::string(400, 'z');
  AuditResult r = lh.Run(url);
  EXPECT_EQ(r.SafeName.size(), 209u);
  EXPECT_EQ(r.PerfNum(), 100) << "the report must be found under the shortened name";
  EXPECT_TRUE(platform::Exists(lh.reports() + "/" + r.SafeName + ".report.html"));
}

}  // namespace
}  // namespace kwa::audit

namespace kwa::audit {
namespace {

TEST(ReportedVersion, TheFirstPageThatNamesOneElseTheFallback) {
  AuditResult unread, v12, v13;
  v12.Lighthouse.LighthouseVersion = "12.8.2";
  v13.Lighthouse.LighthouseVersion = "13.0.0";
  int asked = 0;
  auto ask = [&asked] {
    ++asked;
    return std::string("12.0.0\n");
  };
  EXPECT_EQ(ReportedVersion({unread, v12, v13}, ask), "12.8.2");
  EXPECT_EQ(asked, 0) << "the program is not started when a report tells";
  EXPECT_EQ(ReportedVersion({unread, unread}, ask), "12.0.0\n");
  EXPECT_EQ(ReportedVersion({}, ask), "12.0.0\n");
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(ReportedVersion({unread}, {}), "");
}

TEST(RepresentativeRun, NearestToBothMediansAsLighthousePicksIt) {
  using detail::RunTimes;
  struct Case {
    const char* name;
    std::vector<RunTimes> runs;
    std::optional<size_t> want;
  } cases[] = {
      {"one run", {{100, 200}}, 0},
      {"the middle run", {{300, 900}, {100, 500}, {200, 700}}, 2},
      // Medians 200 and 745 (even count: the mean of the middle two): run 1 is nearest.
      {"even count", {{100, 600}, {210, 690}, {300, 800}, {190, 900}}, 1},
      // Equal distance: the lower TTI wins, then the earlier run.
      {"tie to lower TTI", {{100, 300}, {300, 100}}, 1},
      {"tie to earlier run", {{200, 200}, {200, 200}}, 0},
      // A run without a time, or with 0 (as Lighthouse reads it), takes no part.
      {"missing times", {{std::nullopt, 500}, {100, 0}, {120, 480}}, 2},
      {"none usable", {{std::nullopt, std::nullopt}, {0, 0}}, std::nullopt},
      {"no runs", {}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(detail::RepresentativeRun(c.runs), c.want) << c.name;
}

/// A report with the given performance score and the two times the median rule reads.
std::string TimedReport(double perf, double fcp, double tti) {
  return "{\"categories\": {\"performance\": {\"score\": " + std::to_string(perf) +
         "}, \"seo\": {\"score\": 1}}, \"audits\": {"
         "\"first-contentful-paint\": {\"numericValue\": " +
         std::to_string(fcp) + "}, \"interactive\": {\"numericValue\": " + std::to_string(tti) +
         "}}}";
}

TEST(RunLighthouse, SeveralRunsKeepTheRepresentativeOneAndEveryRunsScores) {
  ScratchDir s;
  FakeBin bin(s);
  for (const char* tool : {"cp", "cat", "wc", "tr"}) bin.LinkReal(tool);
  // Run k (from 1) copies report k; run 2 fails outright.
  s.Write("r1.json", TimedReport(0.60, 900, 3000));
  s.Write("r3.json", TimedReport(0.75, 500, 2000));  // nearest to the medians (700, 2500)
  s.Write("r4.json", TimedReport(0.90, 300, 1000));
  s.Write("r5.json", TimedReport(0.70, 800, 2900));
  const std::string counter = s.Path() + "/count";
  bin.AddScript(
      "lighthouse",
      "echo x >> '" + counter + "'\n" + "n=$(wc -l < '" + counter +
          "' | tr -d ' ')\n"
          "out=''; preset=''\n"
          "for a in \"$@\"; do case \"$a\" in --output-path=*) out=\"${a#--output-path=}\";; "
          "--preset=*) preset=\"$a\";; esac; done\n"
          "printf '%s' \"$preset\" > '" +
          s.Path() +
          "/preset'\n"
          "[ \"$n\" = 2 ] && exit 1\n"
          "cp '" +
          s.Path() + "'/r$n.json \"$out.report.json\"\n" +
          "printf 'run %s' \"$n\" > \"$out.report.html\"\n");
  PathOverride path(bin.Path());
  const std::string reports = s.Path() + "/reports";
  s.Write("reports/.keep", "");
  config::Config cfg;
  cfg.ReportDir = reports;
  cfg.Categories = "performance,seo";
  cfg.Runs = 5;
  cfg.Preset = "desktop";
  StemSet stems;
  console::Capture out;
  AuditResult r = RunLighthouse("https://a.example/p", cfg, stems, std::chrono::milliseconds(0));

  EXPECT_TRUE(r.Lighthouse.Audited);
  EXPECT_EQ(r.SafeName, "a_example_p");
  EXPECT_EQ(report::FormatScore(r.Lighthouse.Performance), "75")
      << "the representative run's scores are the page's";
  EXPECT_EQ(Slurp(reports + "/a_example_p.report.html"), "run 3");
  ASSERT_EQ(r.Lighthouse.Runs.size(), 4u) << "the failed run has no scores";
  std::vector<int64_t> perf;
  for (const auto& run : r.Lighthouse.Runs) perf.push_back(run.Performance.value_or(-1));
  EXPECT_EQ(perf, (std::vector<int64_t>{60, 75, 90, 70}));
  // Only the kept run's files stay, under the page's own names.
  std::vector<std::string> files;
  for (const auto& f : platform::WalkFiles(reports)) files.push_back(f.substr(reports.size()));
  EXPECT_EQ(files, (std::vector<std::string>{"/.keep", "/a_example_p.report.html",
                                             "/a_example_p.report.json"}));
  EXPECT_EQ(Slurp(s.Path() + "/preset"), "--preset=desktop");
  EXPECT_EQ(out.Text(), "");
}

/// Each device of the list measures the page in turn, --runs times, into files of its own; a
/// device whose runs all fail is not measured, and only a page no device measured is an error.
TEST(RunLighthouse, EachDeviceMeasuresThePageIntoItsOwnFiles) {
  struct Case {
    const char* preset;
    std::vector<std::string> failing;  ///< devices whose Lighthouse exits 1
    std::vector<std::string> order;    ///< the devices asked for, in order
    bool firstAudited, secondAudited;
    const char* safeName;
    const char* finalURL;  ///< from the first device that was read
    const char* console;
  } cases[] = {
      {"mobile,desktop",
       {},
       {"mobile", "mobile", "desktop", "desktop"},
       true,
       true,
       "a_example_p",
       "https://a.example/mobile",
       "[INFO] Lighthouse on mobile (1 of 2 devices)\n"
       "[INFO] Lighthouse on desktop (2 of 2 devices)\n"},
      {"desktop,mobile",
       {},
       {"desktop", "desktop", "mobile", "mobile"},
       true,
       true,
       "a_example_p",
       "https://a.example/desktop",
       "[INFO] Lighthouse on desktop (1 of 2 devices)\n"
       "[INFO] Lighthouse on mobile (2 of 2 devices)\n"},
      {"mobile,desktop",
       {"mobile"},
       {"mobile", "mobile", "desktop", "desktop"},
       false,
       true,
       "a_example_p",
       "https://a.example/desktop",
       "[INFO] Lighthouse on mobile (1 of 2 devices)\n"
       "[WARN] Lighthouse failed on mobile for: https://a.example/p\n"
       "[INFO] Lighthouse on desktop (2 of 2 devices)\n"},
      {"mobile,desktop",
       {"mobile", "desktop"},
       {"mobile", "mobile", "desktop", "desktop"},
       false,
       false,
       "error_a_example_p",
       "",
       "[INFO] Lighthouse on mobile (1 of 2 devices)\n"
       "[WARN] Lighthouse failed on mobile for: https://a.example/p\n"
       "[INFO] Lighthouse on desktop (2 of 2 devices)\n"
       "[WARN] Lighthouse failed on desktop for: https://a.example/p\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.preset) + " failing " + std::to_string(c.failing.size()));
    ScratchDir s;
    FakeBin bin(s);
    for (const char* tool : {"cp", "cat"}) bin.LinkReal(tool);
    // Each device's report has its own scores and final address; a failing device has none.
    for (const char* device : {"mobile", "desktop"}) {
      if (std::find(c.failing.begin(), c.failing.end(), device) != c.failing.end()) continue;
      const double perf = std::string(device) == "mobile" ? 0.5 : 0.9;
      s.Write(std::string(device) + ".json", TimedReport(perf, 500, 2000)
                                                 .insert(1, std::string("\"finalDisplayedUrl\": "
                                                                        "\"https://a.example/") +
                                                                device + "\", "));
    }
    const std::string log = s.Path() + "/devices.log";
    bin.AddScript(
        "lighthouse",
        "out=''; device=mobile\n"
        "for a in \"$@\"; do case \"$a\" in --output-path=*) out=\"${a#--output-path=}\";; "
        "--preset=desktop) device=desktop;; esac; done\n"
        "echo $device >> '" +
            log + "'\n[ -e '" + s.Path() + "'/$device.json ] || exit 1\ncp '" + s.Path() +
            "'/$device.json \"$out.report.json\"\n"
            "printf '%s' $device > \"$out.report.html\"\n");
    PathOverride path(bin.Path());
    const std::string reports = s.Path() + "/reports";
    s.Write("reports/.keep", "");
    config::Config cfg;
    cfg.ReportDir = reports;
    cfg.Categories = "performance";
    cfg.Runs = 2;
    cfg.Preset = c.preset;
    StemSet stems;
    console::Capture out;
    AuditResult r = RunLighthouse("https://a.example/p", cfg, stems, std::chrono::milliseconds(0));

    EXPECT_EQ(kwa::testing::Lines(Slurp(log)), c.order);
    EXPECT_EQ(out.Text(), c.console);
    EXPECT_EQ(r.SafeName, c.safeName);
    EXPECT_EQ(r.FinalURL, c.finalURL);
    ASSERT_EQ(r.OtherDevices.size(), 1u);
    const auto devices = config::ParseDevices(c.preset).value();
    const LighthouseRun* runs[] = {&r.Lighthouse, &r.OtherDevices[0]};
    const bool audited[] = {c.firstAudited, c.secondAudited};
    std::vector<std::string> files = {"/.keep"};
    for (size_t i = 0; i < 2; ++i) {
      const LighthouseRun& run = *runs[i];
      const std::string name = config::DeviceName(devices[i]);
      EXPECT_EQ(run.Device, devices[i]);
      EXPECT_EQ(run.Audited, audited[i]) << name;
      if (!audited[i]) continue;
      EXPECT_EQ(report::FormatScore(run.Performance), name == "mobile" ? "50" : "90");
      EXPECT_EQ(run.Runs.size(), 2u) << "--runs applies per device";
      const std::string stem = "/a_example_p." + name;
      EXPECT_EQ("/" + ReportStem(r, run), stem);
      EXPECT_EQ(Slurp(reports + stem + ".report.html"), name);
      files.push_back(stem + ".report.html");
      files.push_back(stem + ".report.json");
    }
    std::vector<std::string> found;
    for (const auto& f : platform::WalkFiles(reports)) found.push_back(f.substr(reports.size()));
    std::sort(found.begin(), found.end());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(found, files) << "only each device's kept run leaves files";
  }
}

}  // namespace
}  // namespace kwa::audit
