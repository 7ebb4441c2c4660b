#pragma once
/// Printing local HTML files to PDF with headless Chromium, one browser kept for all the
/// prints of a run. A fresh browser per print spends most of its time starting; the kept one
/// is driven over its debugging pipe (platform/devtools_pipe) and prints each file in a new
/// tab. When the kept browser cannot be started or stops answering, prints fall back to a
/// fresh browser each, exactly as a single print has always been made.

#include <chrono>
#include <memory>
#include <string>

#include "platform/error.h"

namespace kwa::report {

class PdfPrinter {
 public:
  /// `chromeBin` is the browser to use; nothing is started before the first print.
  explicit PdfPrinter(std::string chromeBin);
  PdfPrinter(const PdfPrinter&) = delete;
  PdfPrinter& operator=(const PdfPrinter&) = delete;
  ~PdfPrinter();  ///< ends the kept browser

  /// Prints `input` (an absolute path) to `output` on Letter paper without header and footer,
  /// backgrounds included. Fails when no browser prints it, or when the print is not done after
  /// `watchdog` (the browser is then ended). The page's own timers and animations run for
  /// `budgetMs` of virtual time before it is printed.
  Status Print(const std::string& input, const std::string& output, int budgetMs,
               std::chrono::milliseconds watchdog);

  /// False from the first failure of the kept browser on: each print then starts its own.
  bool KeepsBrowser() const { return !freshOnly_; }

 private:
  struct Kept;
  std::string chrome_;
  std::unique_ptr<Kept> kept_;
  bool freshOnly_ = false;
};

}  // namespace kwa::report
