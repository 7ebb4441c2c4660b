#include "report_support.h"

#include <cstdlib>
#include <string>

#include "platform/process.h"

namespace kwa::testing {

std::string TinyPDF(const std::vector<std::string>& pageTexts) {
  // Objects: 1 catalog, 2 page tree, 3 font, then a page and its content stream per page.
  std::vector<std::string> objects;
  std::string kids;
  const size_t n = pageTexts.size();
  for (size_t i = 0; i < n; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (size_t i = 0; i < n; ++i) {
    std::string content = "BT /F1 24 Tf 72 720 Td (" + pageTexts[i] + ") Tj ET";
    objects.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font "
        "<< /F1 3 0 R >> >> /Contents " +
        std::to_string(5 + 2 * i) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "\nendstream");
  }
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t off : offsets) {
    std::string num = std::to_string(off);
    pdf += std::string(10 - num.size(), '0') + num + " 00000 n \n";
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

int PdfPages(const std::string& path) {
  platform::RunOptions opts;
  opts.Out.Capture = true;
  auto run = platform::Run("/usr/bin/pdfinfo", {path}, opts);
  if (!run || !run->Ok()) return -1;
  auto pos = run->Out.find("Pages:");
  if (pos == std::string::npos) return -1;
  return std::atoi(run->Out.c_str() + pos + 6);
}

std::string PdfPageText(const std::string& path, int page) {
  platform::RunOptions opts;
  opts.Out.Capture = true;
  std::string p = std::to_string(page);
  auto run = platform::Run("/usr/bin/pdftotext", {"-f", p, "-l", p, path, "-"}, opts);
  if (!run || !run->Ok()) return "";
  return run->Out;
}

}  // namespace kwa::testing
