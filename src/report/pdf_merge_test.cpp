#include <gtest/gtest.h>

#include <filesystem>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "report/pdf.h"
#include "report/pdf_internal.h"
#include "report_support.h"
#include "scoped_env.h"
#include "test_support.h"

namespace kwa::report {
namespace {

using testing::FakeBin;
using testing::PdfPages;
using testing::PdfPageText;
using testing::ScopedEnv;
using testing::ScratchDir;
using testing::Slurp;
using testing::TinyPDF;
namespace fs = std::filesystem;

std::string Trimmed(const std::string& s) {
  auto b = s.find_first_not_of(" \n\f");
  auto e = s.find_last_not_of(" \n\f");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

TEST(MergePDFs, EachToolAloneJoinsThePagesInOrder) {
  struct Case {
    const char* tool;
    std::vector<std::string> needs;  // what the tool itself runs through PATH
  } cases[] = {{"pdfunite", {}}, {"pdftk", {"sh", "java"}}, {"gs", {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool);
    ScratchDir dir;
    FakeBin bin(dir);
    bin.LinkReal(c.tool);
    for (const auto& n : c.needs) bin.LinkReal(n);
    if (!platform::Exists(bin.Path() + "/" + c.tool)) GTEST_SKIP() << c.tool << " missing";
    const std::string a = dir.Write("a.pdf", TinyPDF({"A-one"}));
    const std::string b = dir.Write("b.pdf", TinyPDF({"B-one", "B-two"}));
    const std::string merged = dir.Path() + "/merged.pdf";
    {
      ScopedEnv path("PATH", bin.Path());
      auto r = MergePDFs({a, b}, merged);
      ASSERT_TRUE(r) << r.error().Message;
    }
    ASSERT_EQ(PdfPages(merged), 3);
    EXPECT_EQ(Trimmed(PdfPageText(merged, 1)), "A-one");
    EXPECT_EQ(Trimmed(PdfPageText(merged, 2)), "B-one");
    EXPECT_EQ(Trimmed(PdfPageText(merged, 3)), "B-two");
  }
}

TEST(MergePDFs, EachToolGetsItsArgumentList) {
  struct Case {
    const char* tool;
    std::string want;
  } cases[] = {
      {"pdfunite", "r.pdf\na b.pdf\nc.pdf\nout.pdf\n"},
      {"pdftk", "r.pdf\na b.pdf\nc.pdf\ncat\noutput\nout.pdf\n"},
      {"gs",
       "-dBATCH\n-dNOPAUSE\n-q\n-sDEVICE=pdfwrite\n-sOutputFile=out.pdf\nr.pdf\na b.pdf\nc.pdf\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool);
    ScratchDir dir;
    FakeBin bin(dir);
    const std::string log = dir.Path() + "/args";
    bin.AddScript(c.tool, "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log + "'; done");
    ScopedEnv path("PATH", bin.Path());
    EXPECT_TRUE(MergePDFs({"r.pdf", "a b.pdf", "c.pdf"}, "out.pdf"));
    EXPECT_EQ(Slurp(log), c.want);
  }
}

TEST(MergePDFs, OnlyTheFirstToolFoundIsTried) {
  ScratchDir dir;
  FakeBin bin(dir);
  bin.AddScript("pdfunite", "exit 1");
  bin.LinkReal("gs");
  const std::string a = dir.Write("a.pdf", TinyPDF({"A"}));
  const std::string merged = dir.Path() + "/merged.pdf";
  ScopedEnv path("PATH", bin.Path());
  auto r = MergePDFs({a, a}, merged);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message, "exit status 1");
  EXPECT_FALSE(platform::Exists(merged));
}

TEST(MergePDFs, NoToolIsAnError) {
  ScratchDir dir;
  FakeBin bin(dir);
  ScopedEnv path("PATH", bin.Path());
  auto r = MergePDFs({"a.pdf", "b.pdf"}, dir.Path() + "/m.pdf");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message, "no PDF merge tool found (install pdfunite, pdftk, or ghostscript)");
}

/// report.pdf and two page PDFs in a report directory, as the PDF writer leaves them.
struct Printed {
  ScratchDir dir;
  config::Config cfg;
  std::vector<std::string> all;
  Printed() {
    cfg.ReportDir = dir.Path();
    all = {dir.Write("report.pdf", TinyPDF({"REPORT"})),
           dir.Write("p1.report.pdf", TinyPDF({"P1"})),
           dir.Write("p2.report.pdf", TinyPDF({"P2a", "P2b"}))};
  }
};

TEST(MergeStep, SuccessLeavesOnlyTheFullReport) {
  if (platform::LookPath("pdfunite").empty()) GTEST_SKIP() << "pdfunite missing";
  Printed p;
  console::Capture out;
  detail::MergeStep(p.cfg, p.all);
  EXPECT_EQ(out.Text(), "[OK]   report.pdf now includes all page reports\n");
  ASSERT_EQ(PdfPages(p.all[0]), 4);
  EXPECT_EQ(Trimmed(PdfPageText(p.all[0], 1)), "REPORT");
  EXPECT_EQ(Trimmed(PdfPageText(p.all[0], 4)), "P2b");
  EXPECT_FALSE(platform::Exists(p.all[1]));
  EXPECT_FALSE(platform::Exists(p.all[2]));
  EXPECT_FALSE(platform::Exists(p.dir.Path() + "/report_merged.pdf"));
}

TEST(MergeStep, AFailedMergeKeepsEveryPrintedFile) {
  Printed p;
  FakeBin bin(p.dir);
  ScopedEnv path("PATH", bin.Path());
  console::Capture out;
  detail::MergeStep(p.cfg, p.all);
  EXPECT_EQ(out.Text(),
            "[WARN] PDF merge failed (no PDF merge tool found (install pdfunite, pdftk, or "
            "ghostscript)) — individual page PDFs kept in " +
                p.dir.Path() + "\n");
  EXPECT_EQ(Slurp(p.all[0]), TinyPDF({"REPORT"}));
  EXPECT_TRUE(platform::Exists(p.all[1]));
  EXPECT_TRUE(platform::Exists(p.all[2]));
}

TEST(MergeStep, AFailedRenameKeepsTheMergedFileBesideTheReport) {
  Printed p;
  // report.pdf cannot be replaced when it is a folder with content.
  fs::remove(p.all[0]);
  p.dir.Write("report.pdf/keep", "x");
  FakeBin bin(p.dir);
  bin.AddScript("pdfunite", "for a; do last=\"$a\"; done; printf merged > \"$last\"");
  ScopedEnv path("PATH", bin.Path());
  console::Capture out;
  detail::MergeStep(p.cfg, p.all);
  const std::string merged = p.dir.Path() + "/report_merged.pdf";
  EXPECT_EQ(out.Text(), "[WARN] Could not replace report.pdf: rename " + merged + " " + p.all[0] +
                            ": Is a directory — merged PDF saved as report_merged.pdf\n");
  EXPECT_EQ(Slurp(merged), "merged");
  EXPECT_TRUE(platform::Exists(p.all[1]));
  EXPECT_TRUE(platform::Exists(p.all[2]));
}

}  // namespace
}  // namespace kwa::report
