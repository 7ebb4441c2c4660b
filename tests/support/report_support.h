#pragma once
/// Helpers for the report writers' tests: small real PDF files and what poppler reads from one.

#include <string>
#include <vector>

namespace kwa::testing {

/// A valid PDF with one page per entry of `pageTexts`, each page showing its text in
/// Helvetica (no embedded font), so pdftotext can tell the pages apart.
std::string TinyPDF(const std::vector<std::string>& pageTexts);

/// The page count pdfinfo reads from `path`, or -1 when pdfinfo cannot open it.
int PdfPages(const std::string& path);
/// The text of one page (1-based) as pdftotext extracts it, or "" on failure.
std::string PdfPageText(const std::string& path, int page);

}  // namespace kwa::testing
