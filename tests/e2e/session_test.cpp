// Logged-in pages: the built program against a site whose pages need a cookie and an
// Authorization header (without them it sends every request to /login), with real Lighthouse,
// pa11y and sitespeed.io and stand-ins for axe, Docker (ZAP, SiteOne) and the Observatory.

#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "http_server.h"
#include "platform/files.h"
#include "platform/process.h"
#include "started_program.h"
#include "test_support.h"

namespace kwa::testing {
namespace {

namespace fs = std::filesystem;

const std::string kCookieSecret = "S3cretCookie-7f1e9a";
const std::string kTokenSecret = "T0kenValue-4b2d8c";
const std::string kWrongCookie = "Wr0ngCookie-11aa22";

std::string OnlyReportDir(const std::string& root) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(root + "/lighthouse-reports", ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->is_directory()) names.push_back(it->path().string());  // not the history store
  }
  return names.size() == 1 ? names[0] : "";
}

/// Every file of the report folder that holds one of `secrets`.
std::vector<std::string> FilesHolding(const std::string& dir,
                                      const std::vector<std::string>& secrets) {
  std::vector<std::string> found;
  for (const auto& f : platform::WalkFiles(dir)) {
    const std::string text = Slurp(f);
    for (const auto& s : secrets) {
      if (text.find(s) != std::string::npos) found.push_back(f + " holds " + s);
    }
  }
  return found;
}

/// A request header by name in any letter case, as HTTP names compare; "" when absent.
std::string Header(const TestRequest& r, const std::string& name) {
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  for (const auto& [n, v] : r.Headers) {
    if (lower(n) == lower(name)) return v;
  }
  return "";
}

/// The members' site: /members and / need both the cookie and the header.
void ServeSite(TestServer& site) {
  auto guarded = [](std::string body) {
    return [body](const TestRequest& r) {
      bool ok = Header(r, "Cookie").find("sid=" + kCookieSecret) != std::string::npos &&
                Header(r, "Authorization") == "Bearer " + kTokenSecret;
      if (!ok) return TestResponse{302, "", "text/html", {{"Location", "/login?next=%2Fmembers"}}};
      return TestResponse{200, body, "text/html; charset=utf-8", {}};
    };
  };
  site.Handle("/members",
              guarded("<!doctype html><html lang=en><head><title>Members area</title>"
                      "<meta name=viewport content='width=device-width'></head><body><main>"
                      "<h1>Members area</h1><p>Only for members.</p>"
                      "<img src='/members-chart.png' width=40 height=40></main></body></html>"));
  site.Handle("/", guarded("<!doctype html><html lang=en><head><title>Home</title></head>"
                           "<body><a href='/members'>members</a></body></html>"));
  site.Page("/login",
            "<!doctype html><html lang=en><head><title>Please sign in</title></head><body><main>"
            "<h1>Sign in</h1><form><input type=text name=user></form></main></body></html>");
  site.Page("/sitemap.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\"><url><loc>" +
                site.Url("/members") + "</loc></url></urlset>\n",
            "application/xml");
}

TEST(SessionRun, EveryToolAuditsTheProtectedPageAndNoSecretIsWrittenOrShown) {
  for (const char* tool : {"lighthouse", "pa11y", "sitespeed.io", "Xvfb"}) {
    ASSERT_FALSE(platform::LookPath(tool).empty()) << tool << ": run scripts/setup.sh first";
  }
  TestServer site;
  ServeSite(site);
  TestServer observatory;
  observatory.Handle("/api/v2/scan", [](const TestRequest&) {
    return TestResponse{200, R"({"grade":"B","score":70})", "application/json", {}};
  });

  ScratchDir scratch;
  FakeBin fakes(scratch);
  const std::string axeRules = scratch.Path() + "/axe-rules", zapEnv = scratch.Path() + "/zap-env",
                    calls = scratch.Path() + "/calls";
  // axe: notes its arguments and the rules of the extension it was given.
  fakes.AddScript("axe", "echo \"$@\" >> '" + calls +
                             "'\n"
                             "for a; do case $a in --chrome-options=*) d=${a#*load-extension=}; "
                             "d=${d%%,*}; cat \"$d/rules.json\" > '" +
                             axeRules + "';; esac; done\necho '[{\"violations\": []}]'");
  // Docker: ZAP notes what its container would read from the environment; SiteOne answers.
  fakes.AddScript("docker", "echo \"$@\" >> '" + calls +
                                "'\n"
                                "case \"$*\" in *zap-baseline.py*)\n"
                                "  printf '%s|%s|%s' \"$ZAP_AUTH_HEADER\" "
                                "\"$ZAP_AUTH_HEADER_VALUE\" \"$ZAP_AUTH_HEADER_SITE\" > '" +
                                zapEnv +
                                "'\n"
                                "  for a; do case $a in *:/zap/wrk/:rw) d=${a%:/zap/wrk/:rw};; "
                                "esac; done; echo '{\"site\": []}' > \"$d/report.json\";;\n"
                                "*) echo '{\"stats\": {\"totalUrls\": 1}, \"results\": []}';;\n"
                                "esac");
  const std::string cookies =
      scratch.Write("cookies.txt",
                    "# Netscape HTTP Cookie File\n"
                    "127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\t" +
                        kCookieSecret +
                        "\n"
                        "other.example\tFALSE\t/\tFALSE\t0\tleak\tNOT-FOR-THIS-SITE\n");

  const char* path = std::getenv("PATH");
  RunRequest request;
  request.Args = {site.Url(),
                  "--observatory-url",
                  observatory.Url(),
                  "--cookies",
                  cookies,
                  "--header",
                  "Authorization: Bearer " + kTokenSecret,
                  "--cookie",
                  "lang=en-GB",
                  "-i"};
  request.Cwd = scratch.Path();
  request.Env["PATH"] = fakes.Path() + ":" + (path ? path : "/usr/bin:/bin");
  ProgramRun run = RunBinary(request);
  ASSERT_EQ(run.Status, 0) << run.Out << run.Err;
  const std::string dir = OnlyReportDir(scratch.Path());
  ASSERT_FALSE(dir.empty());
  const std::string members = site.Url("/members");

  // Not one request of any tool was sent to the login page, and no cookie of another site
  // was sent at all.
  EXPECT_EQ(site.Hits("/login"), 0) << run.Out;
  for (const auto& r : site.Requests()) {
    EXPECT_EQ(Header(r, "Cookie").find("leak="), std::string::npos) << r.Path;
  }

  // Lighthouse: its report is of the protected page, whose heading it names.
  const std::string lhText =
      Slurp(dir + "/127_0_0_1_" + std::to_string(site.Port()) + "_members.report.json");
  ASSERT_FALSE(lhText.empty()) << run.Out;
  auto lh = nlohmann::json::parse(lhText, nullptr, false);
  ASSERT_TRUE(lh.is_object());
  EXPECT_EQ(lh["finalDisplayedUrl"], members);
  EXPECT_NE(lhText.find("Members area"), std::string::npos);

  // pa11y: the members page's missing alt text, none of the login form's faults; sitespeed.io
  // measured the page.
  const std::string doc = Slurp(dir + "/summary.md");
  EXPECT_NE(doc.find("WCAG2AA.Principle1.Guideline1_1.1_1_1.H37"), std::string::npos) << doc;
  EXPECT_EQ(doc.find("F68"), std::string::npos) << doc;
  EXPECT_EQ(doc.find("redirected to login"), std::string::npos) << doc;
  // sitespeed.io measured the page: a time to first byte (Speed Index needs video, never here).
  const std::string speed = doc.substr(doc.find("## ⚡ sitespeed.io"));
  const std::string speedRow = speed.substr(speed.find("| `" + members + "` | "));
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(speedRow[members.size() + 7])))
      << speedRow.substr(0, speedRow.find('\n'));
  auto results = nlohmann::json::parse(Slurp(dir + "/results.json"), nullptr, false);
  ASSERT_TRUE(results.is_object());
  EXPECT_EQ(results["pages"][0]["redirectedToLogin"], false);
  EXPECT_EQ(results["pages"][0]["status"], 200);

  // The stand-ins got the session the documented way.
  const std::string rules = Slurp(axeRules);
  EXPECT_NE(rules.find("sid=" + kCookieSecret), std::string::npos) << rules;
  EXPECT_NE(rules.find("Bearer " + kTokenSecret), std::string::npos) << rules;
  EXPECT_EQ(Slurp(zapEnv), "Authorization|Bearer " + kTokenSecret + "|127.0.0.1");
  for (const auto& r : observatory.Requests()) {
    for (const auto& [name, value] : r.Headers) {
      EXPECT_EQ(value.find(kTokenSecret), std::string::npos) << name;
      EXPECT_EQ(value.find(kCookieSecret), std::string::npos) << name;
    }
  }

  // No secret on any command line, console line (-i included) or file of the report.
  const std::string argv = Slurp(calls);
  for (const auto& secret : {kCookieSecret, kTokenSecret}) {
    EXPECT_EQ(argv.find(secret), std::string::npos) << argv;
    EXPECT_EQ(run.Out.find(secret), std::string::npos) << run.Out;
    EXPECT_EQ(run.Err.find(secret), std::string::npos) << run.Err;
  }
  EXPECT_EQ(FilesHolding(dir, {kCookieSecret, kTokenSecret}), std::vector<std::string>{});
  EXPECT_NE(run.Out.find("Session     : Authorization: ****; Cookie lang=****; Cookie sid=**** "
                         "(127.0.0.1)"),
            std::string::npos)
      << run.Out;
  EXPECT_NE(run.Out.find("[WARN] SiteOne Crawler cannot send the session"), std::string::npos);
}

TEST(SessionRun, AWrongCookieIsFlaggedAsRedirectedToLoginEverywhere) {
  ASSERT_FALSE(platform::LookPath("lighthouse").empty()) << "run scripts/setup.sh first";
  TestServer site;
  ServeSite(site);
  ScratchDir scratch;
  RunRequest request;
  request.Args = {site.Url(),
                  "--cookie",
                  "sid=" + kWrongCookie,
                  "--header",
                  "Authorization: Bearer " + kTokenSecret,
                  "--skip",
                  "observatory,zap,siteone,axe,pa11y,sitespeed"};
  request.Cwd = scratch.Path();
  ProgramRun run = RunBinary(request);
  // Its only page ended at the login page: nothing of the site was measured.
  ASSERT_EQ(run.Status, 3) << run.Out << run.Err;
  EXPECT_NE(run.Out.find("ended at the login page: is the session missing or expired?"),
            std::string::npos)
      << run.Out;
  const std::string dir = OnlyReportDir(scratch.Path());
  ASSERT_FALSE(dir.empty());
  const std::string members = site.Url("/members");

  // The run went on and said so at once, and every report carries the flag.
  EXPECT_NE(run.Out.find("[WARN] Redirected to login: " + members + " ended at " +
                         site.Url("/login?next=%2Fmembers")),
            std::string::npos)
      << run.Out;
  EXPECT_NE(run.Out.find("[WARN] The start address redirects to the login page"), std::string::npos)
      << run.Out;
  EXPECT_NE(Slurp(dir + "/summary.md").find("1 page(s) redirected to login"), std::string::npos);
  EXPECT_NE(Slurp(dir + "/index.html").find("Redirected to login"), std::string::npos);
  auto results = nlohmann::json::parse(Slurp(dir + "/results.json"), nullptr, false);
  ASSERT_TRUE(results.is_object());
  EXPECT_EQ(results["pages"][0]["url"], members);
  EXPECT_EQ(results["pages"][0]["redirectedToLogin"], true);

  for (const auto& secret : {kWrongCookie, kTokenSecret}) {
    EXPECT_EQ(run.Out.find(secret), std::string::npos) << run.Out;
    EXPECT_EQ(run.Err.find(secret), std::string::npos) << run.Err;
  }
  EXPECT_EQ(FilesHolding(dir, {kWrongCookie, kTokenSecret}), std::vector<std::string>{});
}

TEST(SessionRun, AnotherHostOfTheSameServerGetsNothingOfTheSession) {
  for (const char* tool : {"lighthouse", "pa11y"}) {
    ASSERT_FALSE(platform::LookPath(tool).empty()) << tool << ": run scripts/setup.sh first";
  }
  // One server under two names: the site is 127.0.0.1; its members page loads an image
  // from localhost, and the page list holds a page of localhost as well.
  TestServer site;
  const std::string other = "http://localhost:" + std::to_string(site.Port());
  auto guarded = [](std::string body) {
    return [body](const TestRequest& r) {
      bool ok = Header(r, "Cookie").find("sid=" + kCookieSecret) != std::string::npos &&
                Header(r, "Authorization") == "Bearer " + kTokenSecret;
      if (!ok) return TestResponse{302, "", "text/html", {{"Location", "/login"}}};
      return TestResponse{200, body, "text/html; charset=utf-8", {}};
    };
  };
  site.Handle("/", guarded("<!doctype html><html lang=en><title>Home</title></html>"));
  site.Handle("/members",
              guarded("<!doctype html><html lang=en><head><title>Members area</title></head>"
                      "<body><main><h1>Members area</h1><img src='" +
                      other + "/pixel.svg' width=4 height=4></main></body></html>"));
  site.Page("/pixel.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'></svg>",
            "image/svg+xml");
  site.Page("/open", "<!doctype html><html lang=en><title>Open</title><h1>Open</h1></html>");
  site.Page("/login", "<!doctype html><html lang=en><title>Please sign in</title></html>");

  ScratchDir scratch;
  const std::string members = site.Url("/members"), open = other + "/open";
  const std::string list =
      scratch.Write("pages.tsv", "url\tstatus\tindexability\twords\ttitle_length\n" + members +
                                     "\n" + open + "\n");
  // A Secure cookie of the site: never sent over http, so never seen here.
  const std::string jar =
      scratch.Write("cookies.txt", "127.0.0.1\tFALSE\t/\tTRUE\t0\tsecure\tSecureOnly-5c6d7e\n");
  RunRequest request;
  request.Args = {site.Url(),
                  "--pages",
                  list,
                  "--cookie",
                  "sid=" + kCookieSecret,
                  "--cookies",
                  jar,
                  "--header",
                  "Authorization: Bearer " + kTokenSecret,
                  "--skip",
                  "observatory,zap,siteone,axe,sitespeed"};
  request.Cwd = scratch.Path();
  ProgramRun run = RunBinary(request);
  ASSERT_EQ(run.Status, 0) << run.Out << run.Err;
  const std::string dir = OnlyReportDir(scratch.Path());
  ASSERT_FALSE(dir.empty());

  // The second host was asked for the image (by Lighthouse and by pa11y) and for its page,
  // and not one of those requests carried the cookie or the header.
  size_t onOther = 0, pixels = 0;
  for (const auto& r : site.Requests()) {
    EXPECT_EQ(Header(r, "Cookie").find("SecureOnly"), std::string::npos) << r.Path;
    if (Header(r, "Host").rfind("localhost:", 0) != 0) continue;
    ++onOther;
    pixels += r.Path == "/pixel.svg" ? 1 : 0;
    EXPECT_EQ(Header(r, "Authorization"), "") << r.Path;
    EXPECT_EQ(Header(r, "Cookie"), "") << r.Path;
  }
  EXPECT_GE(pixels, 2u) << "Lighthouse and pa11y both load the image";
  EXPECT_GT(onOther, pixels) << "the page of the second host was audited";
  EXPECT_EQ(site.Hits("/login"), 0) << run.Out;

  // The protected page was audited logged in by both tools.
  const std::string lhText =
      Slurp(dir + "/127_0_0_1_" + std::to_string(site.Port()) + "_members.report.json");
  EXPECT_NE(lhText.find("Members area"), std::string::npos) << run.Out;
  auto results = nlohmann::json::parse(Slurp(dir + "/results.json"), nullptr, false);
  ASSERT_TRUE(results.is_object());
  ASSERT_EQ(results["pages"].size(), 2u);
  for (const auto& page : results["pages"]) {
    EXPECT_EQ(page["redirectedToLogin"], false) << page["url"];
  }
  EXPECT_EQ(results["pagesWithoutSession"], nlohmann::json::array({open}));

  // The page of the other host is said once on the console and in the reports.
  const std::string said =
      "1 page(s) on other hosts than the site's (127.0.0.1) are audited without the session";
  EXPECT_EQ(CountOf(run.Out, said), 1u) << run.Out;
  EXPECT_NE(Slurp(dir + "/summary.md")
                .find("1 page(s) on other hosts than the site's (127.0.0.1) audited without the "
                      "session"),
            std::string::npos);
  EXPECT_NE(Slurp(dir + "/index.html").find("audited without the session"), std::string::npos);
  EXPECT_EQ(ResultsSchemaErrors(dir + "/results.json"), "");
  for (const auto& secret : {kCookieSecret, kTokenSecret}) {
    EXPECT_EQ((run.Out + run.Err).find(secret), std::string::npos);
  }
  EXPECT_EQ(FilesHolding(dir, {kCookieSecret, kTokenSecret, "SecureOnly-5c6d7e"}),
            std::vector<std::string>{});
}

/// The local addresses (as /proc/net/tcp writes them, "0100007F" for 127.0.0.1) that listen
/// on TCP `port`, IPv4 and IPv6.
std::vector<std::string> ListeningAddresses(int port) {
  char hexPort[8];
  std::snprintf(hexPort, sizeof hexPort, "%04X", port);
  std::vector<std::string> out;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::istringstream lines(Slurp(table));
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      auto colon = local.rfind(':');
      if (colon == std::string::npos || state != "0A") continue;
      if (local.substr(colon + 1) == hexPort) out.push_back(local.substr(0, colon));
    }
  }
  return out;
}

/// The pids of the processes whose command line holds `text`.
std::vector<int> ProcessesNaming(const std::string& text) {
  std::vector<int> pids;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (Slurp(it->path().string() + "/cmdline").find(text) != std::string::npos) {
      pids.push_back(std::stoi(name));
    }
  }
  return pids;
}

TEST(SessionRun, LighthousesBrowserListensOnTheLoopbackAndEndsWithAnInterrupt) {
  ASSERT_FALSE(platform::LookPath("chromium").empty()) << "run scripts/setup.sh first";
  TestServer site;
  site.Page("/", "<!doctype html><html lang=en><title>Home</title></html>");
  ScratchDir scratch;
  FakeBin fakes(scratch);
  for (const char* tool : {"sleep", "cat"}) fakes.LinkReal(tool);
  const std::string tmp = scratch.Path() + "/tmp", portFile = scratch.Path() + "/port";
  fs::create_directories(tmp);
  // Lighthouse notes the port it is to attach to, then measures for ever.
  fakes.AddScript("lighthouse",
                  "[ \"$1\" = --version ] && { echo 12.8.2; exit 0; }\n"
                  "for a; do case \"$a\" in --port=*) echo \"${a#--port=}\" > '" +
                      portFile + "';; esac; done\nsleep 300 & wait");
  RunRequest request;
  request.Args = {site.Url(), "--cookie", "sid=" + kCookieSecret, "--skip",
                  "observatory,zap,siteone,axe,pa11y,sitespeed"};
  request.Cwd = scratch.Path();
  request.Env["PATH"] = fakes.Path();
  request.Env["TMPDIR"] = tmp;
  auto program = StartBinary(request);
  std::string port;
  for (int i = 0; i < 1200 && port.empty(); ++i) {
    port = Slurp(portFile);
    if (port.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_FALSE(port.empty()) << program->Out();
  const int number = std::stoi(port);
  // The browser listens for Lighthouse on the loopback address alone.
  EXPECT_EQ(ListeningAddresses(number), std::vector<std::string>{"0100007F"});
  EXPECT_FALSE(ProcessesNaming(tmp).empty()) << "the browser runs with its profile in TMPDIR";

  program->Signal(SIGINT);
  auto run = program->Wait(std::chrono::seconds(30));
  ASSERT_TRUE(run.has_value()) << program->Out();
  EXPECT_EQ(run->Status, 130) << run->Out << run->Err;
  // The browser went with the measurement: nothing listens on its port, no process of its
  // profile is left, and its folder is gone.
  for (int i = 0; i < 100 && !ProcessesNaming(tmp).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(ProcessesNaming(tmp), std::vector<int>{});
  EXPECT_EQ(ListeningAddresses(number), std::vector<std::string>{});
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(tmp)) left.push_back(e.path().string());
  EXPECT_EQ(left, std::vector<std::string>{}) << "left in TMPDIR";
}

TEST(SessionRun, AMalformedSessionIsRefusedAtStartNamingThePlace) {
  ScratchDir scratch;
  const std::string cookies =
      scratch.Write("jar.txt", "# Netscape HTTP Cookie File\nexample.com TRUE / FALSE 0 sid v\n");
  // A value of the file that would smuggle a second cookie into the Cookie header.
  const std::string smuggled = scratch.Write(
      "smuggle.txt", "\n127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\t" + kTokenSecret + ";admin=1\n");
  struct Case {
    std::vector<std::string> args;
    std::string place;
  } cases[] = {
      {{"--header", "Bearer " + kTokenSecret}, "--header #1"},
      {{"--header", "A: 1", "--header", kTokenSecret}, "--header #2"},
      {{"--cookies", cookies}, cookies + ":2"},
      {{"--login-url", "(open"}, "--login-url"},
      // Bytes that are not UTF-8 (a Latin-1 "ÿ") and control characters in a value.
      {{"--header", "Authorization: Bearer " + kTokenSecret + "\xff"}, "--header #1"},
      {{"--cookie", "sid=" + kTokenSecret + "\xe9"}, "--cookie #1"},
      {{"--cookie", "a=1", "--cookie", "sid=" + kTokenSecret + "\tx"}, "--cookie #2"},
      {{"--cookies", smuggled}, smuggled + ":2"},
  };
  for (const auto& c : cases) {
    RunRequest request;
    request.Args = c.args;
    request.Args.push_back("http://127.0.0.1:9");
    request.Cwd = scratch.Path();
    ProgramRun run = RunBinary(request);
    EXPECT_EQ(run.Status, 1) << c.place;
    EXPECT_TRUE(run.Err.starts_with("Error: ")) << run.Err;
    EXPECT_NE(run.Err.substr(0, run.Err.find('\n')).find(c.place), std::string::npos) << run.Err;
    EXPECT_EQ((run.Out + run.Err).find(kTokenSecret), std::string::npos) << run.Err;
    EXPECT_FALSE(fs::exists(scratch.Path() + "/lighthouse-reports")) << "nothing was started";
  }
}

}  // namespace
}  // namespace kwa::testing
