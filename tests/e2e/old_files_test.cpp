// Report folders written by an earlier version of the program (tests/fixtures/old_files: the
// journal and results.json of a two-run audit of four listed pages, whose list cells hold
// another tool's words such as "1,234", "abc" and "yes", one page failing in Lighthouse and one
// without any figures) are merged, resumed and compared with as before, and give the very
// reports that version gave (tests/fixtures/old_files/expected, written by it).

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "test_support.h"

namespace kwa::testing {
namespace {

namespace fs = std::filesystem;

const std::string kFixtures = std::string(kSourceDir) + "/tests/fixtures/old_files";

/// The "**Date :**" line is the time of the run itself; the rest must match to the byte.
std::string WithoutDate(const std::string& summary) {
  std::string out;
  for (const auto& line : Lines(summary)) {
    if (!line.starts_with("**Date ")) out += line + "\n";
  }
  return out;
}

class OldFiles : public ::testing::Test {
 protected:
  OldFiles() : fakes_(scratch_) {
    const std::string reports = std::string(kSourceDir) + "/tests/fixtures/lighthouse/";
    // The stand-in Lighthouse the folder was written with: a report per page, the third
    // page failing.
    fakes_.AddScript("lighthouse",
                     "[ \"$1\" = --version ] && { echo 12.8.2; exit 0; }\n"
                     "for a; do case \"$a\" in --output-path=*) out=${a#--output-path=};; "
                     "http://*) url=$a;; esac; done\n"
                     "case \"$url\" in\n"
                     "  *a.html) report='" +
                         reports +
                         "about-page.report.json';;\n"
                         "  *b.html) report='" +
                         reports +
                         "edge-cases.report.json';;\n"
                         "  *c.html) exit 1;;\n"
                         "  *) report='" +
                         reports +
                         "heavy-page.report.json';;\n"
                         "esac\ncat \"$report\" > \"$out.report.json\"\n"
                         "echo '<p>page report</p>' > \"$out.report.html\"\n");
    fakes_.AddFailing({"axe", "pa11y", "sitespeed.io", "docker", "wget", "google-chrome"});
    env_["PATH"] = fakes_.SearchPath();
    fs::create_directories(tmp_);
    env_["TMPDIR"] = tmp_;
    fs::copy(kFixtures + "/run", old_, fs::copy_options::recursive);
  }

  ProgramRun Run(std::vector<std::string> args, const std::string& cwd = "") const {
    RunRequest call;
    call.Args = std::move(args);
    call.Cwd = cwd;
    call.Env = env_;
    return RunBinary(call);
  }

  static std::string Expected(const std::string& name) {
    return Slurp(kFixtures + "/expected/" + name);
  }

  ScratchDir scratch_;
  FakeBin fakes_;
  std::map<std::string, std::string> env_;
  const std::string tmp_ = scratch_.Path() + "/tmp";
  const std::string old_ = scratch_.Path() + "/run";  ///< the folder's name as written
};

constexpr const char* kSkip = "observatory,zap,siteone,axe,pa11y,sitespeed";

TEST_F(OldFiles, AnOldFolderMergesIntoTheReportsItGaveBefore) {
  const std::string merged = scratch_.Path() + "/merged";
  ProgramRun run = Run({"merge", merged, old_});
  ASSERT_EQ(run.Status, 0) << run.Out << run.Err;
  for (const char* name : {"summary.md", "results.json", "index.html"}) {
    EXPECT_EQ(Slurp(merged + "/" + name), Expected(name)) << name;
  }
}

TEST_F(OldFiles, AnOldJournalResumesKeepingItsFinishedPages) {
  // As a run killed before its last page leaves the folder.
  fs::remove(old_ + "/journal/pages/000004.json");
  fs::remove(old_ + "/results.json");
  ProgramRun run = Run({"--resume", old_, "--skip", kSkip, "--runs", "2"});
  ASSERT_EQ(run.Status, 0) << run.Out << run.Err;
  EXPECT_EQ(CountOf(run.Out, "] http://127.0.0.1:18931/"), 1u) << "only the last page is audited";
  // The merged folder's reports, and the Fix first section of the page audited now: the
  // pages read back from the old journal kept no findings, and their silence is not counted.
  EXPECT_EQ(Slurp(old_ + "/summary.md"), Expected("resume-summary.md"));
  EXPECT_EQ(Slurp(old_ + "/results.json"), Expected("resume-results.json"));
}

TEST_F(OldFiles, AnOldResultsFileIsTheBaselineItWasBefore) {
  const std::string work = scratch_.Path() + "/work";
  fs::create_directories(work);
  ProgramRun run = Run({"--pages", kFixtures + "/pages.tsv", "--skip", kSkip, "--runs", "2",
                        "--baseline", old_, "http://127.0.0.1:18931"},
                       work);
  ASSERT_EQ(run.Status, 0) << run.Out << run.Err;
  auto dirs = Folders(work + "/lighthouse-reports");
  ASSERT_EQ(dirs.size(), 1u);
  const std::string summary = Slurp(dirs[0] + "/summary.md");
  EXPECT_NE(summary.find("_Nothing changed since that run._"), std::string::npos) << summary;
  EXPECT_EQ(WithoutDate(summary), WithoutDate(Expected("baseline-summary.md")));
}

}  // namespace
}  // namespace kwa::testing
