// Ctrl-C and SIGTERM on the built program, in the middle of a three-page run on 127.0.0.1.
// Stand-ins play every tool: a Lighthouse that audits the first page and then hangs on the
// second (its shell and a background job that ignores SIGINT, as a shell's background jobs
// do), a Docker whose ZAP and SiteOne scans run until stopped and that logs how it is asked to
// stop them, and a Chrome that "prints" a PDF by copying the page it is given.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "http_server.h"
#include "started_program.h"
#include "test_support.h"

namespace kwa::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

/// True while `pid` names a process that has not ended (a zombie has ended).
bool Alive(int pid) {
  if (::kill(pid, 0) != 0) return false;
  std::string stat = Slurp("/proc/" + std::to_string(pid) + "/stat");
  size_t paren = stat.rfind(')');
  return paren == std::string::npos || stat.size() < paren + 3 || stat[paren + 2] != 'Z';
}

std::vector<int> Pids(const std::string& path) {
  std::vector<int> pids;
  std::string text = Slurp(path);
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    if (end > pos) pids.push_back(std::stoi(text.substr(pos, end - pos)));
    pos = end + 1;
  }
  return pids;
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  return names;
}

/// A three-page site, its stand-in tools and the folders they report into.
class InterruptRun : public ::testing::Test {
 protected:
  InterruptRun() : fakes_(scratch_) {
    for (const char* tool : {"sleep", "cat", "cp", "mv"}) fakes_.LinkReal(tool);
    std::string urls;
    for (const char* path : {"/", "/second", "/third"}) {
      site_.Page(path, std::string("<html><head><title>Page</title></head><body>") + path +
                           "</body></html>");
      urls += "<url><loc>" + site_.Url(path) + "</loc></url>";
    }
    site_.Page("/sitemap.xml",
               "<?xml version=\"1.0\"?><urlset "
               "xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">" +
                   urls + "</urlset>",
               "application/xml");

    const std::string report =
        scratch_.Write("lh.json", ReadFixture("lighthouse/about-page.report.json"));
    // Records its pid (and its background job's) before it does anything else.
    fakes_.AddScript("lighthouse",
                     "[ \"$1\" = --version ] && { echo 12.8.2; exit 0; }\n"
                     "echo $$ >> '" +
                         pids_ +
                         "'\n"
                         "for a; do case \"$a\" in --output-path=*) out=${a#--output-path=};; "
                         "esac; done\n"
                         "if [ ! -e '" +
                         marks_ + "first-done' ]; then\n  cat '" + report +
                         "' > \"$out.report.json\"\n  echo '<p>page report</p>' > "
                         "\"$out.report.html\"\n  : > '" +
                         marks_ +
                         "first-done'\n  exit 0\nfi\n"
                         "sleep 300 & echo $! >> '" +
                         pids_ + "'\n: > '" + marks_ + "second-started'\nwait");
    fakes_.AddScript("docker", "echo \"$*\" >> '" + dockerLog_ +
                                   "'\n"
                                   "[ \"$1\" = run ] || exit 0\n"
                                   "echo $$ >> '" +
                                   pids_ + "'\nexec sleep 300");
    for (const char* tool : {"wget", "axe", "pa11y", "sitespeed.io"}) {
      fakes_.AddScript(tool, "exit 1");
    }
    fs::create_directories(tmp_);
  }

  /// A Chrome without the debugging pipe that copies the page it is to print into the PDF's
  /// place; when that page is the report page, only after `before`.
  void FakeChrome(const std::string& before) {
    fakes_.AddScript("google-chrome",
                     "case \" $* \" in *' --remote-debugging-pipe '*) exit 1;; esac\n"
                     "echo $$ >> '" +
                         pids_ + "'\necho print >> '" + chromeLog_ + "'\n" +
                         "for a; do case \"$a\" in --print-to-pdf=*) out=${a#--print-to-pdf=};; "
                         "file://*) in=${a#file://};; esac; done\n"
                         "case \"$in\" in */web_audit_pdf_*) " +
                         before +
                         "\n;; esac\n"
                         "cp \"$in\" \"$out\"");
  }

  std::unique_ptr<StartedProgram> Start() {
    RunRequest request;
    request.Args = {site_.Url(), "--skip", "observatory,axe,pa11y,sitespeed"};
    request.Cwd = scratch_.Path();
    request.Env["PATH"] = fakes_.Path();
    request.Env["TMPDIR"] = tmp_;
    return StartBinary(request);
  }

  /// The one report folder of the run.
  std::string ReportDir() {
    auto sites = Folders(scratch_.Path() + "/lighthouse-reports");  // not the history store
    return sites.size() == 1 ? sites[0] : "";
  }

  /// Every pid the stand-ins recorded has ended (waited for a little: a killed process takes
  /// a moment to go).
  void ExpectNoChildLeft() {
    const std::vector<int> pids = Pids(pids_);
    EXPECT_GE(pids.size(), 4u) << "lighthouse twice with its background job, the scans";
    for (int i = 0; i < 100; ++i) {
      bool any = false;
      for (int pid : pids) any = any || Alive(pid);
      if (!any) break;
      std::this_thread::sleep_for(50ms);
    }
    for (int pid : pids) EXPECT_FALSE(Alive(pid)) << "left running: " << pid;
  }

  /// Both scans ran in containers of names of ours, each removed by that name.
  void ExpectContainersRemovedByName() {
    const std::string log = Slurp(dockerLog_);
    for (const char* tool : {"zap", "siteone"}) {
      std::smatch m;
      std::regex run("run --rm --name (kwa-" + std::string(tool) + "-[0-9]+-[0-9a-f]{8}) ");
      ASSERT_TRUE(std::regex_search(log, m, run)) << log;
      EXPECT_NE(log.find("rm -f " + m[1].str() + "\n"), std::string::npos) << log;
    }
  }

  TestServer site_;
  ScratchDir scratch_;
  FakeBin fakes_;
  const std::string tmp_ = scratch_.Path() + "/tmp";
  const std::string pids_ = scratch_.Path() + "/pids";
  const std::string marks_ = scratch_.Path() + "/";
  const std::string dockerLog_ = scratch_.Path() + "/docker.log";
  const std::string chromeLog_ = scratch_.Path() + "/chrome.log";
};

TEST_F(InterruptRun, ASignalStopsTheToolsAndReportsTheFinishedPages) {
  const struct {
    int signal;
    int status;
  } cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
    // A fresh run each time: the marks, logs and reports of the last one go.
    for (const auto& name : Entries(scratch_.Path())) {
      if (name != "bin" && name != "lh.json") fs::remove_all(scratch_.Path() + "/" + name);
    }
    fs::create_directories(tmp_);
    FakeChrome("");

    auto program = Start();
    ASSERT_TRUE(AppearsWithin(marks_ + "second-started", 120s)) << program->Out();
    program->Signal(c.signal);
    auto run = program->Wait(30s);
    ASSERT_TRUE(run.has_value()) << "still running 30 s after the signal:\n" << program->Out();
    EXPECT_EQ(run->Status, c.status) << run->Out << run->Err;
    EXPECT_EQ(CountOf(run->Out, "Interrupted — stopping the running tools"), 1u) << run->Out;
    EXPECT_EQ(run->Out.find("Lighthouse failed"), std::string::npos) << run->Out;
    EXPECT_EQ(run->Out.find("All audits complete!"), std::string::npos) << run->Out;
    EXPECT_NE(run->Out.find("Interrupted: the run stopped before its end"), std::string::npos);

    ExpectNoChildLeft();
    ExpectContainersRemovedByName();
    EXPECT_EQ(Entries(tmp_), std::vector<std::string>{}) << "left in TMPDIR";

    // The three reports, of the first page only, each saying the run was cut short.
    const std::string dir = ReportDir();
    ASSERT_FALSE(dir.empty());
    const std::string summary = Slurp(dir + "/summary.md");
    EXPECT_NE(summary.find("Interrupted after 1 of 3 pages"), std::string::npos) << summary;
    EXPECT_NE(summary.find("| `" + site_.Url("/") + "` |"), std::string::npos) << summary;
    EXPECT_EQ(summary.find(site_.Url("/second")), std::string::npos) << summary;
    EXPECT_NE(Slurp(dir + "/index.html").find("Interrupted after 1 of 3 pages"), std::string::npos);
    EXPECT_NE(Slurp(dir + "/report.pdf").find("Interrupted after 1 of 3 pages"), std::string::npos);
    // The first page's report was printed in the pause after it; the PDF of an interrupted run
    // holds the report page only, and the page's PDF does not stay behind.
    EXPECT_EQ(Slurp(chromeLog_), "print\nprint\n");
    for (const auto& name : Entries(dir)) {
      EXPECT_FALSE(name.ends_with(".report.pdf")) << name;
    }
  }
}

TEST_F(InterruptRun, ASecondCtrlCQuitsAtOnceAndStillRemovesTheTemporaries) {
  // The PDF is printed after the first Ctrl-C, however long it takes; this report page never
  // ends (the first page's report, printed before the Ctrl-C, did).
  FakeChrome("sleep 300 & echo $! >> '" + pids_ + "'\n: > '" + marks_ + "printing'\nwait");
  auto program = Start();
  ASSERT_TRUE(AppearsWithin(marks_ + "second-started", 120s)) << program->Out();
  program->Signal(SIGINT);
  ASSERT_TRUE(AppearsWithin(marks_ + "printing", 30s)) << program->Out();
  // The PDF's page and Chrome's private folder are in TMPDIR now.
  EXPECT_GE(Entries(tmp_).size(), 2u);
  program->Signal(SIGINT);
  auto run = program->Wait(30s);
  ASSERT_TRUE(run.has_value()) << "still running 30 s after the second Ctrl-C:\n" << program->Out();
  EXPECT_EQ(run->Status, 130) << run->Out << run->Err;
  EXPECT_NE(run->Out.find("Quitting at once"), std::string::npos) << run->Out;

  ExpectNoChildLeft();
  ExpectContainersRemovedByName();
  EXPECT_EQ(Entries(tmp_), std::vector<std::string>{}) << "left in TMPDIR";
  // What was written before the second Ctrl-C stays.
  EXPECT_NE(Slurp(ReportDir() + "/summary.md").find("Interrupted after 1 of 3 pages"),
            std::string::npos);
}

TEST_F(InterruptRun, AnInterruptDuringDiscoveryEndsTheFetchAndWritesNoReport) {
  // A site that takes connections and never answers: the crawler's first fetch hangs.
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 16), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const std::string silent = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));

  RunRequest request;
  request.Args = {silent, "--crawler", "crawler", "--skip", "observatory,zap,siteone"};
  request.Cwd = scratch_.Path();
  request.Env["PATH"] = fakes_.Path();
  request.Env["TMPDIR"] = tmp_;
  auto program = StartBinary(request);
  // Discovery starts with a fetch of the start address (where does it land?), which would
  // wait 15 s for an answer; the interrupt comes while it waits.
  for (int i = 0; i < 600 && program->Out().find("[INFO] Output") == std::string::npos; ++i) {
    std::this_thread::sleep_for(50ms);
  }
  std::this_thread::sleep_for(500ms);
  program->Signal(SIGINT);
  auto run = program->Wait(10s);
  ::close(listener);
  ASSERT_TRUE(run.has_value()) << "the hanging fetch held the run:\n" << program->Out();
  EXPECT_EQ(run->Status, 130) << run->Out << run->Err;
  EXPECT_NE(run->Out.find("Interrupted during discovery: no page was audited, no report written."),
            std::string::npos)
      << run->Out;
  EXPECT_EQ(run->Out.find("Falling back"), std::string::npos) << run->Out;
  EXPECT_EQ(Slurp(pids_), "") << "no tool is started after the interrupt";
  // The report folder made for the run is gone again; nothing was written into it.
  EXPECT_EQ(Entries(scratch_.Path() + "/lighthouse-reports"), std::vector<std::string>{});
  EXPECT_EQ(Entries(tmp_), std::vector<std::string>{});
}

}  // namespace
}  // namespace kwa::testing
