#include "discovery/screaming_frog.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/console.h"
#include "platform/files.h"
#include "report/display.h"
#include "test_support.h"

namespace kwa::discovery {
namespace {

using kwa::testing::FakeBin;
using kwa::testing::ScratchDir;

std::string FixturePath(const std::string& name) {
  return std::string(kwa::testing::kSourceDir) + "/tests/fixtures/discovery/" + name;
}

/// The folder the fake tool was given, as it noted it.
std::string NotedFolder(const ScratchDir& scratch) {
  std::string s = kwa::testing::Slurp(scratch.Path() + "/outdir");
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() { ::setenv(name_.c_str(), old_.c_str(), 1); }

 private:
  std::string name_, old_;
};

TEST(NormalizeURL, DropsTrailingSlashesAndTheFirstWww) {
  EXPECT_EQ(NormalizeURL("https://www.site.test///"), "https://site.test");
  EXPECT_EQ(NormalizeURL("https://site.test/a/"), "https://site.test/a");
  EXPECT_EQ(NormalizeURL("http://www.www.x/y://www.z"), "http://www.x/y://www.z");
}

TEST(ReadScreamingFrogExport, KeepsPagesOfTheSiteWithTheToolsOwnValues) {
  std::string csv = kwa::testing::Slurp(FixturePath("internal_html.csv"));
  auto got = ReadScreamingFrogExport(csv, "https://site.test//");
  ASSERT_TRUE(got.has_value()) << got.error().Message;
  const MetricsMap& m = *got;
  ASSERT_EQ(m.size(), 5u);
  const SFCrawlerData& home = m.at("https://www.site.test/");
  EXPECT_EQ(report::FactText(home.StatusCode) + "|" + report::FactText(home.Indexability) + "|" +
                report::FactText(home.WordCount) + "|" + report::FactText(home.TitleLength),
            "200|Indexable|312|19");
  EXPECT_EQ(report::FactText(m.at("https://site.test/about/").WordCount), "N/A");
  EXPECT_EQ(report::FactText(m.at("https://site.test/spaced").StatusCode), "301");
  EXPECT_EQ(report::FactText(m.at("https://site.test/multi").TitleLength), "9");
  EXPECT_TRUE(m.contains("https://site.tester/near")) << "a plain text prefix";
  EXPECT_FALSE(m.contains("http://site.test/insecure"));
}

TEST(ReadScreamingFrogExport, MissingColumnsAndUnnamedAddress) {
  auto got = ReadScreamingFrogExport(
      "Page,Status Code,status code\nhttps://s.test/a,500,200\nhttps://s.test/a,404,410\n",
      "https://s.test");
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), 1u);
  const SFCrawlerData& a = got->at("https://s.test/a");
  EXPECT_EQ(report::FactText(a.StatusCode), "410") << "the later column and the later row win";
  EXPECT_EQ(report::FactText(a.TitleLength), "N/A");
  EXPECT_EQ(report::FactText(a.Indexability), "N/A");
  EXPECT_TRUE(ReadScreamingFrogExport("Address\n", "https://s.test")->empty());
}

/// A stand-in for the tool: writes `csv_name` (a copy of `fixture`) below the output
/// folder it is given and notes that folder, then exits with `status`.
void AddFakeTool(const ScratchDir& scratch, const FakeBin& bin, const std::string& csv_name,
                 const std::string& fixture, int status = 0) {
  bin.LinkReal("mkdir");
  bin.LinkReal("cat");
  std::string body =
      "while [ $# -gt 0 ]; do [ \"$1\" = --output-folder ] && out=\"$2\"; shift; done\n"
      "echo \"$out\" > " +
      scratch.Path() + "/outdir\n";
  if (!csv_name.empty()) {
    body += "mkdir -p \"$out/crawl/exports\"\ncat " + fixture + " > \"$out/crawl/exports/" +
            csv_name + "\"\n";
  }
  bin.AddScript("screamingfrogseospider", body + "exit " + std::to_string(status));
}

TEST(DiscoverScreamingFrog, ReadsTheExportFromAFolderItRemoves) {
  ScratchDir scratch;
  FakeBin bin(scratch);
  AddFakeTool(scratch, bin, "INTERNAL_ALL.csv", FixturePath("internal_html.csv"));
  ScopedEnv path("PATH", bin.Path());
  ScopedEnv tmp("TMPDIR", scratch.Path());
  config::Config cfg;
  cfg.BaseURL = "https://site.test";
  cfg.InfoMode = true;
  console::Capture out;
  auto got = DiscoverScreamingFrog(cfg);
  ASSERT_TRUE(got.has_value()) << got.error().Message;
  EXPECT_EQ(got->size(), 5u);
  std::string folder = NotedFolder(scratch);
  EXPECT_TRUE(folder.starts_with(scratch.Path() + "/web_audit_sf_")) << folder;
  EXPECT_FALSE(platform::Exists(folder));
  EXPECT_NE(out.Text().find("[DEBUG] SF CSV file: " + folder + "/crawl/exports/INTERNAL_ALL.csv"),
            std::string::npos);
  EXPECT_NE(out.Text().find("[OK]   Screaming Frog discovered & extracted metrics for 5 URL(s)."),
            std::string::npos);
}

TEST(DiscoverScreamingFrog, ASessionItCannotSendIsOneWarning) {
  ScratchDir scratch;
  FakeBin bin(scratch);
  AddFakeTool(scratch, bin, "internal_html.csv", FixturePath("internal_html.csv"));
  ScopedEnv path("PATH", bin.Path());
  ScopedEnv tmp("TMPDIR", scratch.Path());
  config::Config cfg;
  cfg.BaseURL = "https://site.test";
  auto session = config::Session::FromFlags({"Authorization: Bearer tok-0123456789"}, {}, "");
  ASSERT_TRUE(session);
  cfg.Session = *session;
  console::Capture out;
  ASSERT_TRUE(DiscoverScreamingFrog(cfg));
  EXPECT_EQ(kwa::testing::CountOf(out.Text(), "[WARN]"), 1u) << out.Text();
  EXPECT_NE(out.Text().find("[WARN] Screaming Frog cannot send the session"), std::string::npos);
  EXPECT_EQ(out.Text().find("0123456789"), std::string::npos);
}

TEST(DiscoverScreamingFrog, FailuresNameTheirCause) {
  ScratchDir scratch;
  std::string ragged = scratch.Write("ragged.csv", "Address,Status Code\nhttps://s.test/,200,x\n");
  std::string header = scratch.Write("header.csv", "Address,Status Code\n");
  struct Case {
    std::string csv_name, fixture;
    int status;
    std::string error;  // how the message starts
    std::string suffix = "";
  };
  const Case cases[] = {
      {"internal_html.csv", FixturePath("internal_html.csv"), 1,
       "screaming frog failed: exit status 1"},
      {"", "", 0,
       "screaming frog ran but produced no CSV under " + scratch.Path() + "/web_audit_sf_",
       "\n       (localhost URLs cannot be crawled; use a public URL)"},
      {"internal_html.csv", ragged, 0, "record on line 2: wrong number of fields"},
      {"internal_html.csv", header, 0, "screaming frog found no valid URLs"},
  };
  ScopedEnv tmp("TMPDIR", scratch.Path());
  config::Config cfg;
  cfg.BaseURL = "https://s.test";
  for (const Case& c : cases) {
    FakeBin bin(scratch, "bin" + std::to_string(&c - cases));
    AddFakeTool(scratch, bin, c.csv_name, c.fixture, c.status);
    ScopedEnv path("PATH", bin.Path());
    console::Capture out;
    auto got = DiscoverScreamingFrog(cfg);
    ASSERT_FALSE(got.has_value()) << c.error;
    EXPECT_TRUE(got.error().Message.starts_with(c.error)) << got.error().Message;
    EXPECT_TRUE(got.error().Message.ends_with(c.suffix)) << got.error().Message;
    std::string folder = NotedFolder(scratch);
    EXPECT_FALSE(folder.empty());
    EXPECT_FALSE(platform::Exists(folder)) << c.error;
  }
  FakeBin empty(scratch, "empty");
  ScopedEnv path("PATH", empty.Path());
  EXPECT_EQ(DiscoverScreamingFrog(cfg).error().Message, "screaming frog executable not found");
}

TEST(FindCSVRecursive, FirstMatchDepthFirstIgnoringCase) {
  ScratchDir scratch;
  scratch.Write("b/internal_html.csv", "");
  scratch.Write("a/deeper/Internal_HTML.CSV", "");
  scratch.Write("a/internal_html.csv.bak", "");
  scratch.Write("c/internal_\xE2\x84\xAA.csv", "");
  EXPECT_EQ(FindCSVRecursive(scratch.Path(), "internal_html.csv"),
            scratch.Path() + "/a/deeper/Internal_HTML.CSV");
  EXPECT_EQ(FindCSVRecursive(scratch.Path(), "internal_k.csv"),
            scratch.Path() + "/c/internal_\xE2\x84\xAA.csv");
  EXPECT_EQ(FindCSVRecursive(scratch.Path(), "internal_all.csv"), "");
  EXPECT_EQ(FindCSVRecursive(scratch.Path() + "/none", "x"), "");
}

}  // namespace
}  // namespace kwa::discovery
