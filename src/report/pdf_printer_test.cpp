#include "report/pdf_printer.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "fake_browser.h"
#include "report_support.h"
#include "scoped_env.h"
#include "test_support.h"

namespace kwa::report {
namespace {

using namespace std::chrono_literals;
using testing::CountOf;
using testing::ScopedEnv;
using testing::ScratchDir;
using testing::Slurp;

/// The pids the stand-in browser logged on its "start" lines.
std::vector<int> Started(const std::string& log) {
  std::vector<int> pids;
  for (size_t at = log.find("start "); at != std::string::npos; at = log.find("start ", at + 1)) {
    pids.push_back(std::stoi(log.substr(at + 6)));
  }
  return pids;
}

bool Gone(int pid) {
  for (int i = 0; i < 200; ++i) {
    if (::kill(pid, 0) != 0) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

struct PrinterRun {
  ScratchDir scratch;
  std::string log = scratch.Path() + "/browser.log";
  std::string tmp = scratch.Path() + "/tmp";
  std::string pdf = testing::TinyPDF({"printed"});
  PrinterRun() { std::filesystem::create_directories(tmp); }
  std::string Browser(const std::string& beforePrint = "") {
    return scratch.Write("chromium", testing::FakeBrowserScript(log, pdf, beforePrint), true);
  }
  std::string Page(const std::string& name) { return scratch.Write(name, "<p>" + name + "</p>"); }
};

TEST(PdfPrinter, OneKeptBrowserPrintsEveryFileAndEndsWithThePrinter) {
  PrinterRun run;
  ScopedEnv tmpdir("TMPDIR", run.tmp);
  const std::string a = run.Page("a.html"), b = run.Page("b #?%.html");
  {
    PdfPrinter printer(run.Browser());
    ASSERT_TRUE(printer.Print(a, run.scratch.Path() + "/a.pdf", 8000, 120s));
    ASSERT_TRUE(printer.Print(b, run.scratch.Path() + "/b.pdf", 8000, 120s));
    EXPECT_TRUE(printer.KeepsBrowser());
  }
  const std::string log = Slurp(run.log);
  ASSERT_EQ(Started(log).size(), 1u) << log;
  EXPECT_NE(log.find("print file://" + a + "\n"), std::string::npos) << log;
  // The name's "#", "?" and "%" are escaped, so the browser opens this very file.
  EXPECT_NE(log.find("print file://" + run.scratch.Path() + "/b %23%3F%25.html\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(CountOf(log, "fresh "), 0u) << log;
  // The decoded document, byte for byte.
  EXPECT_EQ(Slurp(run.scratch.Path() + "/a.pdf"), run.pdf);
  EXPECT_EQ(Slurp(run.scratch.Path() + "/b.pdf"), run.pdf);
  // Asked to close, then gone, its private folder with it.
  EXPECT_TRUE(log.ends_with("close\n")) << log;
  EXPECT_TRUE(Gone(Started(log)[0]));
  EXPECT_TRUE(testing::IsEmptyDir(run.tmp));
}

TEST(PdfPrinter, ABrowserThatCannotBeKeptPrintsEachFileFreshAsBefore) {
  PrinterRun run;
  ScopedEnv tmpdir("TMPDIR", run.tmp);
  // Takes --print-to-pdf only: started for the pipe it ends at once, as a browser without
  // the pipe option would.
  const std::string chrome = run.scratch.Write(
      "chrome",
      "#!/bin/sh\necho start >> '" + run.log +
          "'\nfor a; do case $a in --print-to-pdf=*) out=${a#--print-to-pdf=};; esac; done\n"
          "[ -n \"$out\" ] || exit 1\necho fresh >> '" +
          run.log + "'\nprintf '%s' '" + run.pdf + "' > \"$out\"\n",
      true);
  PdfPrinter printer(chrome);
  for (const char* name : {"a", "b"}) {
    ASSERT_TRUE(printer.Print(run.Page(std::string(name) + ".html"),
                              run.scratch.Path() + "/" + name + ".pdf", 8000, 120s));
    EXPECT_EQ(Slurp(run.scratch.Path() + "/" + name + ".pdf"), run.pdf);
  }
  EXPECT_FALSE(printer.KeepsBrowser());
  // One try at keeping it, then a fresh browser per file.
  EXPECT_EQ(Slurp(run.log), "start\nstart\nfresh\nstart\nfresh\n");
}

TEST(PdfPrinter, APrintPastItsLimitFailsAndTheNextGetsANewBrowser) {
  PrinterRun run;
  ScopedEnv tmpdir("TMPDIR", run.tmp);
  const std::string marker = run.scratch.Path() + "/hung-once";
  // The first print hangs; later ones answer at once.
  PdfPrinter printer(
      run.Browser("if [ ! -e '" + marker + "' ]; then : > '" + marker + "'; /bin/sleep 300; fi"));
  const auto start = std::chrono::steady_clock::now();
  auto hung = printer.Print(run.Page("a.html"), run.scratch.Path() + "/a.pdf", 8000, 1s);
  ASSERT_FALSE(hung.has_value());
  EXPECT_EQ(hung.error().Message, "no result after 1s, Chrome was stopped");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  EXPECT_FALSE(std::filesystem::exists(run.scratch.Path() + "/a.pdf"));
  const std::vector<int> first = Started(Slurp(run.log));
  ASSERT_EQ(first.size(), 1u);
  EXPECT_TRUE(Gone(first[0])) << "the hung browser is still running";

  ASSERT_TRUE(printer.Print(run.Page("b.html"), run.scratch.Path() + "/b.pdf", 8000, 120s));
  EXPECT_EQ(Started(Slurp(run.log)).size(), 2u);
  EXPECT_TRUE(printer.KeepsBrowser());
}

}  // namespace
}  // namespace kwa::report
