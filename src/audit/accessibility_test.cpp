#include "audit/accessibility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "audit/extended_detail.h"
#include "audit/json_fields.h"
#include "http_server.h"
#include "platform/files.h"
#include "platform/process.h"
#include "scoped_env.h"
#include "test_support.h"

namespace kwa::audit {
namespace {

using kwa::testing::FakeBin;
using kwa::testing::IsEmptyDir;
using kwa::testing::ScopedEnv;
using kwa::testing::ScratchDir;
using kwa::testing::Slurp;

const BrowserSetup kDebianRoot{kDebianChromedriver, kDebianChromium, true};
const BrowserSetup kBare{"", "", false};

std::string Fixture(const std::string& name) {
  return kwa::testing::ReadFixture("extended/" + name);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(text.substr(start, nl - start));
  }
  return lines;
}

/// A fake tool that writes its arguments, its TMPDIR and (for pa11y) the config it was given
/// into `log`, prints the file `out` and exits with `status`. Needs "cat" linked into `bin`.
void AddRecordingTool(const FakeBin& bin, const std::string& tool, const std::string& log,
                      const std::string& out, int status) {
  bin.AddScript(tool, "printf '%s\\n' \"$@\" > '" + log + ".args'\n" +
                          "printf '%s' \"$TMPDIR\" > '" + log + ".tmpdir'\n" +
                          "prev=\n"
                          "for a in \"$@\"; do\n"
                          "  if [ \"$prev\" = --config ]; then cat \"$a\" > '" +
                          log + ".config'; /usr/bin/stat -c %a \"$a\" > '" + log + ".mode'; fi\n" +
                          "  prev=$a\n" + "done\n" + "cat '" + out + "'\n" + "exit " +
                          std::to_string(status));
}

// ---------------------------------------------------------------------------------- axe

TEST(AxeArguments, NeverAskForTheMissingReporterOptionAndUseDebiansDriverWhenThere) {
  EXPECT_EQ(detail::AxeArguments("http://h/p", kBare),
            (std::vector<std::string>{"http://h/p", "--stdout"}));
  EXPECT_EQ(detail::AxeArguments("http://h/p", kDebianRoot),
            (std::vector<std::string>{
                "http://h/p", "--chromedriver-path", "/usr/bin/chromedriver",
                "--chrome-options=no-sandbox,disable-gpu,disable-dev-shm-usage", "--stdout"}));
}

TEST(AxeArguments, TheSessionExtensionJoinsTheBrowserOptions) {
  const std::string load =
      "load-extension=/t/ext,disable-features=DisableLoadExtensionCommandLineSwitch";
  EXPECT_EQ(detail::AxeArguments("http://h/p", kBare, "/t/ext"),
            (std::vector<std::string>{"http://h/p", "--chrome-options=" + load, "--stdout"}));
  EXPECT_EQ(
      detail::AxeArguments("http://h/p", kDebianRoot, "/t/ext"),
      (std::vector<std::string>{
          "http://h/p", "--chromedriver-path", "/usr/bin/chromedriver",
          "--chrome-options=no-sandbox,disable-gpu,disable-dev-shm-usage," + load, "--stdout"}));
}

TEST(AxeSessionExtension, TheRuleSetsTheSessionOnTheSitesHostsOnly) {
  auto session = config::Session::FromFlags({"Authorization: Bearer t0k"}, {"sid=1"}, "");
  ASSERT_TRUE(session);
  auto files = detail::AxeSessionExtension(session->ForSite("127.0.0.1:8080"));
  auto manifest = json::Parse(files.Manifest);
  ASSERT_TRUE(manifest);
  EXPECT_EQ((*manifest)["manifest_version"], 3);
  EXPECT_EQ((*manifest)["declarative_net_request"]["rule_resources"][0]["path"], "rules.json");
  auto rules = json::Parse(files.Rules);
  ASSERT_TRUE(rules && rules->is_array() && rules->size() == 1);
  const auto& rule = (*rules)[0];
  // Exactly the site's host: a domain condition would also cover its sub-domains.
  EXPECT_EQ(rule["condition"]["regexFilter"],
            "^[a-z][a-z0-9+.-]*://(127\\.0\\.0\\.1)(:[0-9]+)?[/?#]");
  EXPECT_EQ(rule["condition"].count("requestDomains"), 0u);
  EXPECT_EQ(rule["action"]["type"], "modifyHeaders");
  EXPECT_EQ(rule["action"]["requestHeaders"].dump(),
            R"([{"header":"Authorization","operation":"set","value":"Bearer t0k"},)"
            R"({"header":"Cookie","operation":"set","value":"sid=1"}])");
}

TEST(AxeOutput, ReadsResultsInOrderFromAListOrASingleObject) {
  const std::string two = R"([
    {"violations": [{"id": "a1", "impact": "serious", "description": "d1", "nodes": [1, 2]},
                    {"id": "a2", "impact": "minor", "description": "d2", "nodes": []},
                    {"id": "a3", "description": "no impact, no nodes"}]},
    {"violations": [{"id": "b1", "impact": 7, "nodes": {"not": "a list"}}, "not an object",
                    {"id": "b2", "impact": "critical", "description": "d", "nodes": [0]}]},
    {"passes": []}, 42])";
  auto parsed = detail::ParseAxeOutput(two);
  ASSERT_TRUE(parsed);
  const auto& v = *parsed;
  ASSERT_EQ(v.size(), 5u);
  std::vector<std::string> ids;
  for (const auto& x : v) ids.push_back(x.ID);
  EXPECT_EQ(ids, (std::vector<std::string>{"a1", "a2", "a3", "b1", "b2"}));
  EXPECT_EQ(v[0].Impact, "serious");
  EXPECT_EQ(v[0].Description, "d1");
  EXPECT_EQ(v[0].Nodes, 2);
  EXPECT_EQ(v[2].Impact, "");
  EXPECT_EQ(v[2].Nodes, 0);
  EXPECT_EQ(v[3].Impact, "");  // a number is not an impact text
  EXPECT_EQ(v[3].Nodes, 0);

  auto single = detail::ParseAxeOutput(R"({"violations": [{"id": "only", "nodes": [1]}]})");
  ASSERT_TRUE(single);
  ASSERT_EQ(single->size(), 1u);
  EXPECT_EQ((*single)[0].ID, "only");
  auto clean = detail::ParseAxeOutput(R"([{"violations": []}])");
  ASSERT_TRUE(clean) << "a page without violations is a result, not a failure";
  EXPECT_TRUE(clean->empty());

  // Nothing here is axe's report of a page: none may pass for "no violations".
  for (const char* unusable : {"", "unknown option '--reporter'", "[1, 2", "\"text\"", "[]",
                               R"({"passes": []})", R"([{"violations": {}}])"}) {
    auto r = detail::ParseAxeOutput(unusable);
    ASSERT_FALSE(r) << unusable;
    EXPECT_EQ(r.error().Message, "unreadable output");
  }
}

TEST(AxeOutput, ReadsTheRealToolsReport) {
  auto parsed = detail::ParseAxeOutput(Fixture("axe-stdout.json"));
  ASSERT_TRUE(parsed);
  const auto& v = *parsed;
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(v[0].ID, "color-contrast");
  EXPECT_EQ(v[0].Impact, "serious");
  EXPECT_EQ(v[1].ID, "image-alt");
  EXPECT_EQ(v[1].Impact, "critical");
  EXPECT_FALSE(v[1].Description.empty());
  EXPECT_EQ(v[3].ID, "region");
  EXPECT_EQ(v[3].Nodes, 4);
  EXPECT_EQ(v[5].Nodes, 3);  // the second page's results follow the first's
}

TEST(RunAxe, ReadsAReportEvenFromAFailedRunAndSaysWhyWithoutOne) {
  ScratchDir s;
  FakeBin bin(s);
  bin.LinkReal("cat");
  bin.LinkReal("kill");
  ScopedEnv path("PATH", bin.Path());
  std::string report = s.Write("report.json", R"([{"violations":[{"id":"x","nodes":[1]}]}])");

  auto missing = detail::RunAxeWith("http://h/", kBare);
  EXPECT_EQ(missing.Run, ToolRun::Failed("axe is not installed"));

  AddRecordingTool(bin, "axe", s.Path() + "/axe", report, 1);
  auto ran = detail::RunAxeWith("http://h/", kDebianRoot);
  EXPECT_EQ(ran.Run, ToolRun::Ran());
  const auto& v = ran.Found;
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].ID, "x");
  EXPECT_EQ(Lines(Slurp(s.Path() + "/axe.args")), detail::AxeArguments("http://h/", kDebianRoot));

  // The browser's leftovers went into a folder of the run's own, which is gone again.
  std::string tmp = Slurp(s.Path() + "/axe.tmpdir");
  EXPECT_NE(tmp.find("web_audit_axe_"), std::string::npos) << tmp;
  EXPECT_FALSE(platform::Exists(tmp));

  // With a session the extension lives in a private folder for the run and goes after it;
  // the command line names the folder, never a value.
  auto session = config::Session::FromFlags({"X-Api-Key: key-0123456789"}, {}, "");
  ASSERT_TRUE(session);
  bin.AddScript("axe",
                "for a; do case $a in --chrome-options=*)\n"
                "  d=${a#*load-extension=}; d=${d%%,*}\n"
                "  cat \"$d/rules.json\" > '" +
                    s.Path() +
                    "/axe.rules'\n"
                    "  /usr/bin/stat -c %a \"$d\" \"$d/rules.json\" > '" +
                    s.Path() +
                    "/axe.mode'\n"
                    "  printf '%s' \"$d\" > '" +
                    s.Path() +
                    "/axe.ext';; esac; done\n"
                    "printf '%s\\n' \"$@\" > '" +
                    s.Path() +
                    "/axe.args'\n"
                    "cat '" +
                    report + "'");
  EXPECT_EQ(detail::RunAxeWith("http://h/", kDebianRoot, session->ForSite("h")).Run,
            ToolRun::Ran());
  EXPECT_NE(Slurp(s.Path() + "/axe.rules").find("key-0123456789"), std::string::npos);
  EXPECT_EQ(Slurp(s.Path() + "/axe.mode"), "700\n600\n");
  EXPECT_EQ(Slurp(s.Path() + "/axe.args").find("0123456789"), std::string::npos);
  EXPECT_FALSE(platform::Exists(Slurp(s.Path() + "/axe.ext"))) << "extension left behind";

  // Each way a run can fail leaves no findings and a reason the reports can show.
  struct Case {
    const char* script;
    const char* reason;
  } cases[] = {
      {"exit 1", "exit status 1"},
      {"echo 'Error: session not created' ; exit 0", "unreadable output"},
      {"echo '[{\"passes\": []}]'; exit 3", "unreadable output (exit status 3)"},
      {"kill -SEGV $$", "ended by signal: Segmentation fault"},
  };
  for (const auto& c : cases) {
    bin.AddScript("axe", c.script);
    auto failed = detail::RunAxeWith("http://h/", kBare);
    EXPECT_EQ(failed.Run, ToolRun::Failed(c.reason)) << c.script;
    EXPECT_TRUE(failed.Found.empty()) << c.script;
  }
}

// -------------------------------------------------------------------------------- pa11y

TEST(Pa11yConfig, OnlyAConfigFileCanTurnTheSandboxOffForRoot) {
  struct Case {
    BrowserSetup browser;
    const char* expected;
  } cases[] = {
      {kBare, ""},
      {{"", "", true},
       R"({"chromeLaunchConfig":{"args":["--no-sandbox","--disable-gpu",)"
       R"("--disable-dev-shm-usage"]}})"},
      {kDebianRoot, R"({"chromeLaunchConfig":{"args":["--no-sandbox","--disable-gpu",)"
                    R"("--disable-dev-shm-usage"],"executablePath":"/usr/bin/chromium"}})"},
      // Not root: no sandbox flag, but Debian's browser, since pa11y's own is never downloaded.
      {{"", kDebianChromium, false},
       R"({"chromeLaunchConfig":{"args":["--disable-gpu","--disable-dev-shm-usage"],)"
       R"("executablePath":"/usr/bin/chromium"}})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detail::Pa11yConfig(c.browser), c.expected) << c.browser.Root;
  }
  EXPECT_EQ(detail::Pa11yArguments("http://h/", ""),
            (std::vector<std::string>{"http://h/", "--reporter", "json"}));
  EXPECT_EQ(detail::Pa11yArguments("http://h/", "/t/c.json"),
            (std::vector<std::string>{"http://h/", "--reporter", "json", "--config", "/t/c.json"}));
}

TEST(Pa11yOutput, ErrorsFirstInOutputOrderThenEveryOtherIssue) {
  // 25 issues; errors at positions 10, 20 and 25 (from 1); position 5 says "Error".
  std::string out = "[";
  for (int i = 1; i <= 25; ++i) {
    std::string type = (i == 10 || i == 20 || i == 25) ? "error" : (i == 5 ? "Error" : "notice");
    if (i > 1) out += ",";
    out += R"({"code":"c)" + std::to_string(i) + R"(","type":")" + type + R"(","message":"m"})";
  }
  out += "]";
  auto parsed = detail::ParsePa11yOutput(out);
  ASSERT_TRUE(parsed);
  const auto& issues = parsed->Issues;
  ASSERT_EQ(issues.size(), 25u) << "every issue is kept; the reports list the first 20";
  EXPECT_EQ(parsed->Errors, 3);
  std::vector<std::string> codes;
  for (const auto& i : issues) codes.push_back(i.Code);
  std::vector<std::string> expected = {"c10", "c20", "c25"};
  for (int i = 1; i <= 24; ++i) {
    if (i != 10 && i != 20) expected.push_back("c" + std::to_string(i));
  }
  EXPECT_EQ(codes, expected);
  EXPECT_EQ(issues[7].Type, "Error");  // c5, not sorted ahead

  // More errors than the reports list: the count and the list hold every one of them.
  std::string many = "[";
  for (int i = 1; i <= 24; ++i) {
    if (i > 1) many += ",";
    many += std::string(R"({"code":"c","type":")") + (i % 8 == 0 ? "warning" : "error") + "\"}";
  }
  many += "]";
  auto capped = detail::ParsePa11yOutput(many);
  ASSERT_TRUE(capped);
  EXPECT_EQ(capped->Issues.size(), 24u);
  EXPECT_EQ(capped->Errors, 21);

  EXPECT_FALSE(detail::ParsePa11yOutput(R"({"code":"single object"})"));
  EXPECT_FALSE(detail::ParsePa11yOutput(""));
  auto none = detail::ParsePa11yOutput("[]");
  ASSERT_TRUE(none) << "a clean page is a result";
  EXPECT_TRUE(none->Issues.empty());
  EXPECT_EQ(none->Errors, 0);
  auto odd = detail::ParsePa11yOutput(R"([{"code": 1, "type": null}])");
  ASSERT_TRUE(odd);
  ASSERT_EQ(odd->Issues.size(), 1u);
  EXPECT_EQ(odd->Issues[0].Code, "");
  EXPECT_EQ(odd->Issues[0].Type, "");
  EXPECT_EQ(odd->Errors, 0);
}

TEST(AxeOutput, KeepsTheRulesWordingAndEachElementsSelector) {
  // A real report of a page of the findings site: color-contrast fails on five elements.
  auto page = detail::ParseAxeOutput(kwa::testing::ReadFixture("findings/index.axe.json"));
  ASSERT_TRUE(page);
  auto contrast = std::find_if(page->begin(), page->end(),
                               [](const AxeViolation& v) { return v.ID == "color-contrast"; });
  ASSERT_NE(contrast, page->end());
  EXPECT_EQ(contrast->Help, "Elements must meet minimum color contrast ratio thresholds");
  EXPECT_EQ(contrast->Nodes, 5);
  EXPECT_EQ(contrast->Targets, (std::vector<std::string>{
                                   R"(a[href="/index.html"])", R"(a[href$="intro.html"])",
                                   R"(a[href$="guide.html"])", R"(a[href$="api.html"])", ".note"}));

  // A target is one selector per document on the way (frames), a step into shadow DOM a list
  // of its own: all joined with " > " in order. Steps that are no text are passed over.
  auto odd = detail::ParseAxeOutput(R"({"violations": [{"id": "r", "help": "H", "nodes": [
      {"target": ["iframe#f", "#inner"]},
      {"target": [["#host", "button.x"]]},
      {"target": ["iframe", ["#host", "#deep"]]},
      {"target": [7, "", "#only"]},
      {"target": "#plain"},
      {"target": []}, {"html": "<p>"}, 3]}]})");
  ASSERT_TRUE(odd);
  ASSERT_EQ(odd->size(), 1u);
  EXPECT_EQ((*odd)[0].Help, "H");
  EXPECT_EQ((*odd)[0].Nodes, 8);
  EXPECT_EQ((*odd)[0].Targets,
            (std::vector<std::string>{"iframe#f > #inner", "#host > button.x",
                                      "iframe > #host > #deep", "#only", "#plain"}));

  // Thousands of failing elements: the count stays whole, the selectors stop at fifty.
  std::string many = R"({"violations": [{"id": "r", "nodes": [)";
  for (int i = 0; i < 3000; ++i) {
    many += (i > 0 ? "," : "") + std::string(R"({"target": ["#e)") + std::to_string(i) + R"("]})";
  }
  many += "]}]}";
  auto capped = detail::ParseAxeOutput(many);
  ASSERT_TRUE(capped);
  EXPECT_EQ((*capped)[0].Nodes, 3000);
  ASSERT_EQ((*capped)[0].Targets.size(), 50u);
  EXPECT_EQ((*capped)[0].Targets.back(), "#e49");
}

TEST(Pa11yOutput, KeepsEveryIssueWithItsSelector) {
  auto page = detail::ParsePa11yOutput(kwa::testing::ReadFixture("findings/intro.pa11y.json"));
  ASSERT_TRUE(page);
  ASSERT_EQ(page->Issues.size(), 12u);
  EXPECT_EQ(page->Errors, 12);
  EXPECT_EQ(page->Issues[0].Selector, "html");
  EXPECT_EQ(page->Issues[1].Selector, "#nav > a:nth-child(1)");
  EXPECT_EQ(page->Issues[11].Code, "WCAG2AA.Principle1.Guideline1_1.1_1_1.H37");
  EXPECT_EQ(page->Issues[11].Selector, "html > body > p:nth-child(6) > img");

  // Past twenty issues every one stays, each with its own selector.
  std::string out = "[";
  for (int i = 0; i < 45; ++i) {
    out += (i > 0 ? "," : "") + std::string(R"({"code":"c","type":"error","selector":"#e)") +
           std::to_string(i) + R"("})";
  }
  out += R"(,{"code":"n","type":"notice","selector":7}])";
  auto many = detail::ParsePa11yOutput(out);
  ASSERT_TRUE(many);
  ASSERT_EQ(many->Issues.size(), 46u);
  EXPECT_EQ(many->Errors, 45);
  EXPECT_EQ(many->Issues[44].Selector, "#e44");
  EXPECT_EQ(many->Issues[45].Selector, "") << "a selector that is no text is none";
}

TEST(Pa11yOutput, ReadsTheRealToolsReport) {
  auto parsed = detail::ParsePa11yOutput(Fixture("pa11y-reporter-json.json"));
  ASSERT_TRUE(parsed);
  const auto& issues = parsed->Issues;
  ASSERT_EQ(issues.size(), 2u);
  EXPECT_EQ(issues[0].Code, "WCAG2AA.Principle1.Guideline1_4.1_4_3.G18.Fail");
  EXPECT_EQ(issues[0].Type, "error");
  EXPECT_EQ(issues[1].Message.rfind("Img element missing an alt attribute", 0), 0u);
}

TEST(RunPa11y, PassesATemporaryConfigAndRemovesIt) {
  ScratchDir s;
  FakeBin bin(s);
  bin.LinkReal("cat");
  ScopedEnv path("PATH", bin.Path());
  std::string report = s.Write("report.json", Fixture("pa11y-reporter-json.json"));
  AddRecordingTool(bin, "pa11y", s.Path() + "/pa11y", report, 2);  // 2: issues found

  EXPECT_EQ(detail::RunPa11yWith("http://h/", kDebianRoot).Found.Issues.size(), 2u);
  auto args = Lines(Slurp(s.Path() + "/pa11y.args"));
  ASSERT_EQ(args.size(), 5u);
  EXPECT_EQ(args[3], "--config");
  EXPECT_EQ(Slurp(s.Path() + "/pa11y.config"), detail::Pa11yConfig(kDebianRoot));
  EXPECT_FALSE(platform::Exists(args[4])) << "config left behind";
  EXPECT_FALSE(platform::Exists(Slurp(s.Path() + "/pa11y.tmpdir")));

  // Where pa11y's defaults serve, it gets the plain call.
  auto plain = detail::RunPa11yWith("http://h/", kBare);
  EXPECT_EQ(plain.Run, ToolRun::Ran()) << "exit status 2 means issues found, not a failure";
  EXPECT_EQ(plain.Found.Issues.size(), 2u);
  EXPECT_EQ(Lines(Slurp(s.Path() + "/pa11y.args")),
            (std::vector<std::string>{"http://h/", "--reporter", "json"}));

  // A session goes through our Node script instead: pa11y's own "headers" reach the page
  // request alone. The script and its settings are in a folder only we can read, named on
  // node's command line without a value, and gone after the run.
  const std::string package = s.Path() + "/lib/node_modules/pa11y";
  std::filesystem::create_directories(package + "/bin");
  std::filesystem::create_directories(package + "/lib");
  ASSERT_TRUE(platform::WriteFile(package + "/package.json", "{}"));
  ASSERT_TRUE(platform::WriteFile(package + "/lib/pa11y.js", ""));
  ASSERT_TRUE(platform::WriteFile(package + "/bin/pa11y.js", "", 0755));
  std::filesystem::remove(bin.Path() + "/pa11y");
  std::filesystem::create_symlink(package + "/bin/pa11y.js", bin.Path() + "/pa11y");
  bin.AddScript("node", "printf '%s\\n' \"$@\" > '" + s.Path() + "/node.args'\ncat \"$2\" > '" +
                            s.Path() +
                            "/node.settings'\n/usr/bin/stat -c %a \"${2%/*}\" \"$2\" > '" +
                            s.Path() + "/node.mode'\ncat '" + report + "'");
  auto session = config::Session::FromFlags({"Authorization: Bearer tok-0123456789"},
                                            {"sid=cookie-0123456789"}, "");
  ASSERT_TRUE(session);
  auto ran = detail::RunPa11yWith("http://h/p", kDebianRoot, session->ForSite("h"));
  EXPECT_EQ(ran.Run, ToolRun::Ran());
  EXPECT_EQ(ran.Found.Issues.size(), 2u);
  auto settings = json::Parse(Slurp(s.Path() + "/node.settings"));
  ASSERT_TRUE(settings && settings->is_object()) << Slurp(s.Path() + "/node.settings");
  EXPECT_EQ((*settings)["url"], "http://h/p");
  EXPECT_EQ((*settings)["pa11y"], package);
  EXPECT_EQ((*settings)["hosts"], json::Json::array({"h"}));
  EXPECT_EQ((*settings)["headers"].dump(), R"({"Authorization":"Bearer tok-0123456789"})");
  // The cookie is a browser cookie bound to the site's host, not a header for every host.
  EXPECT_EQ((*settings)["cookies"].dump(),
            R"([{"name":"sid","path":"/","url":"http://h/","value":"cookie-0123456789"}])");
  EXPECT_EQ((*settings)["launch"]["args"][0], "--no-sandbox");
  EXPECT_EQ(Slurp(s.Path() + "/node.mode"), "700\n600\n");
  const auto nodeArgs = Lines(Slurp(s.Path() + "/node.args"));
  ASSERT_EQ(nodeArgs.size(), 2u);
  EXPECT_NE(nodeArgs[0].find("pa11y-session.js"), std::string::npos);
  EXPECT_EQ(nodeArgs[1].find("0123456789"), std::string::npos);
  EXPECT_FALSE(platform::Exists(nodeArgs[1])) << "session file left behind";

  // An unreachable page: status 1 and nothing printed.
  std::filesystem::remove(bin.Path() + "/pa11y");
  bin.AddScript("pa11y", "echo 'net::ERR_CONNECTION_REFUSED' >&2; exit 1");
  EXPECT_EQ(detail::RunPa11yWith("http://h/", kBare).Run, ToolRun::Failed("exit status 1"));
}

// ----------------------------------------------------------- the real tools, a real page

class RealAccessibilityTools : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Page("/", Fixture("site/index.html"));
    server_.Page("/next", "<!doctype html><html lang=en><title>n</title></html>");
  }
  kwa::testing::TestServer server_;
  ScratchDir tmp_;
};

TEST_F(RealAccessibilityTools, AxeFindsTheFixturePagesFaultsAndLeavesNoTemporaryFiles) {
  BrowserSetup browser = DetectBrowserSetup();
  if (platform::LookPath("axe").empty() || browser.Chromedriver.empty()) {
    GTEST_SKIP() << "axe or chromedriver not installed (scripts/setup.sh installs both)";
  }
  std::vector<AxeViolation> v;
  {
    ScopedEnv tmpdir("TMPDIR", tmp_.Path());
    auto run = RunAxe(server_.Url("/"), config::Config{});
    EXPECT_EQ(run.Run, ToolRun::Ran());
    v = std::move(run.Found);
  }
  std::set<std::string> ids;
  for (const auto& x : v) ids.insert(x.ID);
  for (const char* expected : {"color-contrast", "image-alt", "html-has-lang", "link-name"}) {
    EXPECT_TRUE(ids.count(expected)) << expected;
  }
  EXPECT_TRUE(IsEmptyDir(tmp_.Path()));
}

TEST_F(RealAccessibilityTools, Pa11yFindsTheFixturePagesFaultsAndLeavesNoTemporaryFiles) {
  BrowserSetup browser = DetectBrowserSetup();
  if (platform::LookPath("pa11y").empty() || browser.Chromium.empty()) {
    GTEST_SKIP() << "pa11y or chromium not installed (scripts/setup.sh installs both)";
  }
  std::vector<Pa11yIssue> issues;
  {
    ScopedEnv tmpdir("TMPDIR", tmp_.Path());
    auto run = RunPa11y(server_.Url("/"), config::Config{});
    EXPECT_EQ(run.Run, ToolRun::Ran());
    issues = std::move(run.Found.Issues);
  }
  std::set<std::string> codes;
  for (const auto& i : issues) codes.insert(i.Code);
  for (const char* expected :
       {"WCAG2AA.Principle1.Guideline1_1.1_1_1.H37", "WCAG2AA.Principle3.Guideline3_1.3_1_1.H57.2",
        "WCAG2AA.Principle1.Guideline1_4.1_4_3.G18.Fail"}) {
    EXPECT_TRUE(codes.count(expected)) << expected;
  }
  EXPECT_TRUE(IsEmptyDir(tmp_.Path()));
}

}  // namespace
}  // namespace kwa::audit
