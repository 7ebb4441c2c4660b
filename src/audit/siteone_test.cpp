#include "audit/siteone.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "audit/extended_detail.h"
#include "scoped_env.h"
#include "test_support.h"

namespace kwa::audit {
namespace {

using kwa::testing::FakeBin;
using kwa::testing::ScopedEnv;
using kwa::testing::ScratchDir;
using kwa::testing::Slurp;

std::string Fixture(const std::string& name) {
  return kwa::testing::ReadFixture("extended/" + name);
}

std::vector<std::string> Issues(const SiteOneResult& r) {
  std::vector<std::string> m;
  for (const auto& i : r.Issues) m.push_back(i.URL + "|" + i.Severity + "|" + i.Message);
  return m;
}

TEST(SiteOneOutput, ClassifiesStatusesInBothShapes) {
  // The same eight statuses as numbers under the older names, as texts under today's.
  std::string older = R"({"totalUrls": 3, "urls": [)";
  std::string today = R"({"stats": {"totalUrls": 3}, "results": [)";
  const char* sep = "";
  for (int s : {200, 299, 300, 301, 399, 400, 404, 500}) {
    std::string n = std::to_string(s);
    older += sep + (R"({"url":"u)" + n + R"(","statusCode":)" + n + "}");
    today += sep + (R"({"url":"u)" + n + R"(","status":")" + n + R"("})");
    sep = ",";
  }
  older += "]}";
  today += "]}";
  for (const auto& text : {older, today}) {
    auto r = detail::ParseSiteOneOutput(text);
    EXPECT_EQ(r.Error, "");
    EXPECT_EQ(r.TotalURLs, 8);
    EXPECT_EQ(r.Redirects, 3);
    EXPECT_EQ(r.BrokenLinks, 3);
    EXPECT_EQ(Issues(r), (std::vector<std::string>{"u400|error|HTTP 400", "u404|error|HTTP 404",
                                                   "u500|error|HTTP 500"}));
  }

  auto real = detail::ParseSiteOneOutput(Fixture("siteone-output.json"));
  EXPECT_EQ(real.TotalURLs, 6);
  EXPECT_EQ(real.Redirects, 1);
  EXPECT_EQ(Issues(real),
            (std::vector<std::string>{"http://127.0.0.1:8765/gone.html|error|HTTP 404",
                                      "http://127.0.0.1:8765/broken.css|error|HTTP 500"}));
}

TEST(SiteOneOutput, TotalsAndEntriesWithoutAUsableStatus) {
  struct Case {
    const char* json;
    int64_t total, broken, redirects;
  } cases[] = {
      {R"({"totalUrls": 120})", 120, 0, 0},
      {R"({"totalUrls": 120, "urls": []})", 120, 0, 0},
      {R"({"totalUrls": 120.9, "urls": "none"})", 120, 0, 0},
      {R"({"totalUrls": "120"})", 0, 0, 0},
      {R"({"stats": {"totalUrls": 7}})", 7, 0, 0},
      {R"({"totalUrls": 5, "stats": {"totalUrls": 7}})", 5, 0, 0},
      // The list's length wins, every element counted; only objects are classified.
      {R"({"totalUrls": 120, "urls": [{"statusCode": 404}, 1, "x", null]})", 4, 1, 0},
      {R"({"urls": [], "results": [{"status": "301"}, {}]})", 2, 0, 1},
      // No status, a text that is not a number, a status of the wrong kind: neither class.
      {R"({"urls": [{"url": "a"}, {"statusCode": "abc"}, {"status": "4O4"}, {"status": [404]}]})",
       4, 0, 0},
      // "statusCode" first, "status" when it has nothing usable.
      {R"({"urls": [{"statusCode": 200, "status": "404"}, {"statusCode": "x", "status": 500}]})", 2,
       1, 0},
  };
  for (const auto& c : cases) {
    auto r = detail::ParseSiteOneOutput(c.json);
    EXPECT_EQ(r.Error, "") << c.json;
    EXPECT_EQ(r.TotalURLs, c.total) << c.json;
    EXPECT_EQ(r.BrokenLinks, c.broken) << c.json;
    EXPECT_EQ(r.Redirects, c.redirects) << c.json;
  }
  auto noUrl = detail::ParseSiteOneOutput(R"({"urls": [{"statusCode": 410}]})");
  EXPECT_EQ(Issues(noUrl), (std::vector<std::string>{"|error|HTTP 410"}));

  for (const char* broken : {"", "[]", "Crawling... 10%\n{\"totalUrls\": 1}", "{} trailing"}) {
    auto r = detail::ParseSiteOneOutput(broken);
    EXPECT_EQ(r.Error, "could not parse SiteOne output") << broken;
    EXPECT_EQ(r.TotalURLs, 0);
  }
}

class RunSiteOneTest : public ::testing::Test {
 protected:
  RunSiteOneTest() : bin_(scratch_) {
    bin_.LinkReal("cat");
    output_ = scratch_.Write("out.json", Fixture("siteone-output.json"));
  }
  /// A fake `tool` that logs its name and arguments, prints the crawler's output when `print`,
  /// and exits with `status`.
  void Fake(const std::string& tool, bool print, int status) {
    bin_.AddScript(tool, "printf '%s\\n' " + tool + " \"$@\" > '" + scratch_.Path() + "/args'\n" +
                             "printf 'progress\\n' >&2\n" +
                             (print ? "cat '" + output_ + "'\n" : "") + "exit " +
                             std::to_string(status));
  }
  SiteOneResult Run() {
    ScopedEnv path("PATH", bin_.Path());
    config::Config cfg;
    cfg.SiteOneImage = "local/siteone:1";
    return RunSiteOne("http://site.test", cfg);
  }
  std::string Args() { return Slurp(scratch_.Path() + "/args"); }

  ScratchDir scratch_;
  FakeBin bin_;
  std::string output_;
};

TEST_F(RunSiteOneTest, UsesTheNativeCrawlerWhenInstalledElseTheContainer) {
  EXPECT_EQ(Run().Error, "Docker not found and no siteone-crawler on PATH");
  {
    ScopedEnv path("PATH", bin_.Path());
    EXPECT_EQ(SiteOneUnavailable(), "Docker not found and no siteone-crawler on PATH");
  }

  Fake("docker", true, 0);
  SiteOneResult viaDocker = Run();
  EXPECT_EQ(viaDocker.Error, "");
  EXPECT_EQ(viaDocker.BrokenLinks, 2);
  // The container has a name of ours, by which an interrupted run stops it.
  std::string name = Args().substr(Args().find("--name\n") + 7);
  name = name.substr(0, name.find('\n'));
  EXPECT_TRUE(name.starts_with("kwa-siteone-" + std::to_string(::getpid()) + "-")) << name;
  EXPECT_EQ(Args(), "docker\nrun\n--rm\n--name\n" + name +
                        "\nlocal/siteone:1\n--url=http://site.test\n--output=json\n"
                        "--max-workers=4\n");

  Fake("siteone-crawler", true, 0);
  const std::string nativeArgs =
      "siteone-crawler\n--url=http://site.test\n--output=json\n--max-workers=4\n";
  SiteOneResult native = Run();
  EXPECT_EQ(native.Error, "");
  EXPECT_EQ(native.TotalURLs, 6);
  EXPECT_EQ(Args(), nativeArgs);

  // The crawler's own program needs no Docker at all.
  std::filesystem::remove(bin_.Path() + "/docker");
  {
    ScopedEnv path("PATH", bin_.Path());
    EXPECT_EQ(SiteOneUnavailable(), "");
  }
  std::filesystem::remove(scratch_.Path() + "/args");
  EXPECT_EQ(Run().TotalURLs, 6);
  EXPECT_EQ(Args(), nativeArgs);
}

TEST_F(RunSiteOneTest, AFailedRunCountsOnlyWhenItPrintedNothing) {
  Fake("docker", true, 3);
  SiteOneResult printed = Run();
  EXPECT_EQ(printed.Error, "");
  EXPECT_EQ(printed.TotalURLs, 6);

  Fake("docker", false, 125);
  SiteOneResult silent = Run();
  // Docker refused to start the container: said as such, with the way out.
  EXPECT_TRUE(silent.Error.starts_with(
      "Docker could not start the SiteOne Crawler container (exit status 125"))
      << silent.Error;
  EXPECT_TRUE(silent.Error.ends_with("or leave the scan out with --skip siteone")) << silent.Error;
  EXPECT_EQ(silent.TotalURLs, 0);

  Fake("docker", false, 0);
  EXPECT_EQ(Run().Error, "could not parse SiteOne output");
}

}  // namespace
}  // namespace kwa::audit
