#include "audit/zap.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "audit/extended_detail.h"
#include "platform/console.h"
#include "scoped_env.h"
#include "test_support.h"

namespace kwa::audit {
namespace {

using kwa::testing::FakeBin;
using kwa::testing::IsEmptyDir;
using kwa::testing::ScopedEnv;
using kwa::testing::ScratchDir;
using kwa::testing::Slurp;

std::string Fixture(const std::string& name) {
  return kwa::testing::ReadFixture("extended/" + name);
}

std::string Alert(const std::string& members) {
  return "{\"alert\":\"n\"" + (members.empty() ? "" : "," + members) + "}";
}

TEST(ZAPReport, RiskNameAndCountInBothShapes) {
  struct Case {
    std::string members;
    const char* risk;
    int64_t count;
  } cases[] = {
      {R"j("riskdesc":"Medium (High)","count":3)j", "Medium", 3},
      {R"("riskdesc":"Low","count":2.9)", "Low", 2},
      {R"("count":"3")", "", 3},  // ZAP's own report writes counts as texts
      {R"("riskdesc":7,"count":"12")", "", 12},
      {R"("count":"3a")", "", 0},
      {R"("count":"-3")", "", 0},
      {R"("count":"")", "", 0},
      {R"("count":" 3")", "", 0},
      {R"("count":true)", "", 0},
      {"", "", 0},
  };
  for (const auto& c : cases) {
    auto r = detail::ParseZAPReport(R"({"site":[{"alerts":[)" + Alert(c.members) + "]}]}");
    ASSERT_EQ(r.Alerts.size(), 1u) << c.members;
    EXPECT_EQ(r.Alerts[0].Risk, c.risk) << c.members;
    EXPECT_EQ(r.Alerts[0].Name, "n");
    EXPECT_EQ(r.Alerts[0].Count, c.count) << c.members;
    EXPECT_EQ(r.Error, "");
  }
}

TEST(ZAPReport, FlattensEverySiteInOrderAndTellsABrokenReportFromAnEmptyOne) {
  auto r = detail::ParseZAPReport(R"({"site":[
      {"alerts":[{"alert":"a1"},{"alert":"a2"}]}, "x", {"alerts":"none"},
      {"alerts":[{"alert":"b1"},3,{"alert":"b2"},{"alert":"b3"}]}]})");
  std::vector<std::string> names;
  for (const auto& a : r.Alerts) names.push_back(a.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"a1", "a2", "b1", "b2", "b3"}));

  for (const char* empty : {"{}", R"({"site":{"alerts":[]}})", R"({"site":[]})"}) {
    auto e = detail::ParseZAPReport(empty);
    EXPECT_TRUE(e.Alerts.empty()) << empty;
    EXPECT_EQ(e.Error, "") << empty;
  }
  for (const char* broken : {"", "[]", "<html>", R"({"site":[)"}) {
    EXPECT_EQ(detail::ParseZAPReport(broken).Error, "could not parse ZAP report JSON") << broken;
  }

  auto real = detail::ParseZAPReport(Fixture("zap-report.json"));
  ASSERT_EQ(real.Alerts.size(), 3u);
  EXPECT_EQ(real.Alerts[0].Risk, "Medium");
  EXPECT_EQ(real.Alerts[0].Name, "Content Security Policy (CSP) Header Not Set");
  EXPECT_EQ(real.Alerts[0].Count, 3);
  EXPECT_EQ(real.Alerts[1].Count, 12);
  EXPECT_EQ(real.Alerts[2].Risk, "Informational");
  EXPECT_EQ(real.Alerts[0].PluginID, "10038");
  EXPECT_EQ(real.Alerts[0].URLs, (std::vector<std::string>{"http://127.0.0.1:8765/"}));
  EXPECT_EQ(real.Alerts[1].PluginID, "10021");
  EXPECT_TRUE(real.Alerts[1].URLs.empty()) << "no instances listed";
}

TEST(ZAPReport, KeepsTheRuleIdAndEachInstanceAddressOnceInOrder) {
  auto r = detail::ParseZAPReport(R"({"site":[{"alerts":[{"alert":"a","pluginid":"10038",
      "instances":[{"uri":"http://h/b","param":"x"},{"uri":"http://h/a"},{"uri":"http://h/b",
      "param":"y"},{"method":"GET"},{"uri":7},"junk",{"uri":""}]},
      {"alert":"c","pluginid":10038,"instances":{"uri":"http://h/"}}]}]})");
  ASSERT_EQ(r.Alerts.size(), 2u);
  EXPECT_EQ(r.Alerts[0].PluginID, "10038");
  EXPECT_EQ(r.Alerts[0].URLs, (std::vector<std::string>{"http://h/b", "http://h/a"}));
  EXPECT_EQ(r.Alerts[1].PluginID, "") << "ZAP writes its ids as texts; a number is no id";
  EXPECT_TRUE(r.Alerts[1].URLs.empty());
}

class RunZAPTest : public ::testing::Test {
 protected:
  RunZAPTest() : bin_(scratch_) {
    for (const char* tool : {"cat", "stat"}) bin_.LinkReal(tool);
    report_ = scratch_.Write("report.json", Fixture("zap-report.json"));
  }
  /// A fake docker that logs its arguments and the mode of the mounted folder, then runs
  /// `then` with $dir set to that folder.
  void FakeDocker(const std::string& then) {
    bin_.AddScript("docker", "printf '%s\\n' \"$@\" > '" + scratch_.Path() + "/args'\n" +
                                 "for a in \"$@\"; do case \"$a\" in *:/zap/wrk/:rw) "
                                 "dir=${a%:/zap/wrk/:rw};; esac; done\n" +
                                 "stat -c %a \"$dir\" \"$dir/home\" > '" + scratch_.Path() +
                                 "/mode'\n" + then);
  }
  ZAPResult Run(const config::Session& session = {}) {
    ScopedEnv path("PATH", bin_.Path());
    ScopedEnv tmpdir("TMPDIR", tmp_.Path());
    config::Config cfg;
    cfg.ZAPImage = "example/zap:1";
    cfg.Session = session;
    return RunZAP("http://site.test:8080/start", cfg);
  }

  ScratchDir scratch_;
  ScratchDir tmp_;
  FakeBin bin_;
  std::string report_;
};

TEST_F(RunZAPTest, ScansAsOurUserIntoAFolderOnlyWeCanWriteAndRemovesIt) {
  FakeDocker("cat '" + report_ + "' > \"$dir/report.json\"");
  ZAPResult r = Run();
  EXPECT_EQ(r.Error, "");
  ASSERT_EQ(r.Alerts.size(), 3u);
  EXPECT_EQ(r.Alerts[0].Count, 3);

  std::string args = Slurp(scratch_.Path() + "/args");
  std::string folder = args.substr(args.find("-v\n") + 3);
  folder = folder.substr(0, folder.find(':'));
  EXPECT_EQ(folder.rfind(tmp_.Path() + "/zap_", 0), 0u) << folder;
  // The container has a name of ours, by which an interrupted run stops it.
  std::string name = args.substr(args.find("--name\n") + 7);
  name = name.substr(0, name.find('\n'));
  EXPECT_TRUE(name.starts_with("kwa-zap-" + std::to_string(::getpid()) + "-")) << name;
  const std::string user = std::to_string(::geteuid()) + ":" + std::to_string(::getegid());
  EXPECT_EQ(
      args,
      "run\n--rm\n--name\n" + name + "\n--user\n" + user +
          "\n-e\nHOME=/zap/wrk/home\n-w\n/zap/wrk/home\n-v\n" + folder +
          ":/zap/wrk/:rw\nexample/zap:1\nzap-baseline.py\n-t\nhttp://site.test:8080/start\n-J\n"
          "report.json\n-I\n-z\n-dir /zap/wrk/home/.ZAP\n");
  // The mounted folder and the container's home inside it: ours alone, never world-writable.
  EXPECT_EQ(Slurp(scratch_.Path() + "/mode"), "700\n700\n");
  EXPECT_TRUE(IsEmptyDir(tmp_.Path()));
}

TEST_F(RunZAPTest, TheSessionHeaderGoesThroughTheEnvironmentOnly) {
  // The fake notes what the container would read: docker's own environment.
  FakeDocker(
      "printf '%s|%s|%s' \"$ZAP_AUTH_HEADER\" \"$ZAP_AUTH_HEADER_VALUE\" "
      "\"$ZAP_AUTH_HEADER_SITE\" > '" +
      scratch_.Path() + "/env'\ncat '" + report_ + "' > \"$dir/report.json\"");
  auto session = config::Session::FromFlags({"Authorization: Bearer tok-0123456789", "X-Two: 2"},
                                            {"sid=cookie-0123456789"}, "");
  ASSERT_TRUE(session);
  console::Capture out;
  ZAPResult r = Run(*session);
  EXPECT_EQ(r.Error, "");
  EXPECT_EQ(Slurp(scratch_.Path() + "/env"), "Authorization|Bearer tok-0123456789|site.test");
  const std::string args = Slurp(scratch_.Path() + "/args");
  EXPECT_EQ(args.find("0123456789"), std::string::npos) << args;
  EXPECT_TRUE(
      args.starts_with("run\n-e\nZAP_AUTH_HEADER\n-e\nZAP_AUTH_HEADER_VALUE\n-e\n"
                       "ZAP_AUTH_HEADER_SITE\n--rm\n"))
      << args;
  EXPECT_EQ(out.Text(),
            "[WARN] ZAP takes one header of the session; it scans without: X-Two, "
            "Cookie\n");

  // Cookies alone go as the Cookie header.
  auto cookies = config::Session::FromFlags({}, {"sid=cookie-0123456789"}, "");
  ASSERT_TRUE(cookies);
  EXPECT_EQ(detail::ZAPSessionEnv(*cookies, "h"),
            (std::vector<std::string>{"ZAP_AUTH_HEADER=Cookie",
                                      "ZAP_AUTH_HEADER_VALUE=sid=cookie-0123456789",
                                      "ZAP_AUTH_HEADER_SITE=h"}));
  EXPECT_TRUE(detail::ZAPSessionEnv(config::Session(), "h").empty());
}

TEST_F(RunZAPTest, FailuresGoIntoErrorAndLeaveNothingBehind) {
  {
    ScopedEnv path("PATH", bin_.Path());
    EXPECT_EQ(ZAPUnavailable(), "Docker not found");
  }
  EXPECT_EQ(Run().Error, "Docker not found");
  EXPECT_TRUE(IsEmptyDir(tmp_.Path()));

  // The Docker client with no engine behind it, as on a machine with only the client.
  FakeDocker(
      "echo 'docker: Cannot connect to the Docker daemon at unix:///var/run/docker.sock. Is "
      "the docker daemon running?' >&2; exit 125");
  ZAPResult r = Run();
  EXPECT_TRUE(r.Alerts.empty());
  EXPECT_TRUE(r.Error.starts_with("Docker's engine is not running")) << r.Error;
  EXPECT_NE(r.Error.find("--skip zap"), std::string::npos) << r.Error;
  // Our temporary folder says nothing to the user.
  EXPECT_EQ(r.Error.find(tmp_.Path()), std::string::npos) << r.Error;
  EXPECT_TRUE(IsEmptyDir(tmp_.Path()));

  FakeDocker("printf 'Traceback' > \"$dir/report.json\"");
  EXPECT_EQ(Run().Error, "could not parse ZAP report JSON");
  EXPECT_TRUE(IsEmptyDir(tmp_.Path()));
}

TEST_F(RunZAPTest, AWorkFolderThatCannotBeMadeIsReported) {
  FakeDocker("exit 0");
  std::string missing = tmp_.Path() + "/missing";
  ScopedEnv path("PATH", bin_.Path());
  ScopedEnv tmpdir("TMPDIR", missing);
  ZAPResult r = RunZAP("http://site.test", config::Config{});
  EXPECT_TRUE(r.Error.starts_with("could not create ZAP work dir: ")) << r.Error;
  EXPECT_FALSE(platform::Exists(scratch_.Path() + "/args")) << "docker ran without a folder";
}

}  // namespace
}  // namespace kwa::audit
