#include <cerrno>
#include <cstdio>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "report/pdf.h"
#include "report/pdf_internal.h"

namespace kwa::report {

Status MergePDFs(const std::vector<std::string>& inputs, const std::string& output) {
  std::string tool;
  std::vector<std::string> args;
  if (!platform::LookPath("pdfunite").empty()) {
    tool = "pdfunite";
    args = inputs;
    args.push_back(output);
  } else if (!platform::LookPath("pdftk").empty()) {
    tool = "pdftk";
    args = inputs;
    args.insert(args.end(), {"cat", "output", output});
  } else if (!platform::LookPath("gs").empty()) {
    tool = "gs";
    args = {"-dBATCH", "-dNOPAUSE", "-q", "-sDEVICE=pdfwrite", "-sOutputFile=" + output};
    args.insert(args.end(), inputs.begin(), inputs.end());
  } else {
    return Fail("no PDF merge tool found (install pdfunite, pdftk, or ghostscript)");
  }
  // Only the first tool found is tried: its exit status alone says whether `output` holds
  // every input's pages in order; its own messages are not shown.
  platform::RunOptions opts;
  opts.StopOnInterrupt = false;  // part of writing the reports, which an interrupt still does
  auto run = platform::Run(tool, args, opts);
  if (!run || !run->Ok()) return Fail(platform::RunFailure(run));
  return {};
}

namespace detail {

void MergeStep(const config::Config& cfg, const std::vector<std::string>& allPDFs) {
  const std::string merged = platform::JoinPath({cfg.ReportDir, "report_merged.pdf"});
  const std::string& pdfFile = allPDFs.front();
  if (auto m = MergePDFs(allPDFs, merged); !m) {
    console::Warn("PDF merge failed (" + m.error().Message + ") — individual page PDFs kept in " +
                  cfg.ReportDir);
    return;
  }
  // rename() replaces report.pdf in one step, so at every moment the directory holds either
  // the printed report page or the merged document under that name, never neither.
  if (std::rename(merged.c_str(), pdfFile.c_str()) != 0) {
    const std::string err = "rename " + merged + " " + pdfFile + ": " + platform::ErrnoText(errno);
    console::Warn("Could not replace report.pdf: " + err +
                  " — merged PDF saved as report_merged.pdf");
    return;
  }
  for (size_t i = 1; i < allPDFs.size(); ++i) std::remove(allPDFs[i].c_str());
  console::Ok("report.pdf now includes all page reports");
}

}  // namespace detail
}  // namespace kwa::report
