#pragma once
/// report.pdf: the printed report page followed by every page's Lighthouse report (each
/// device's, the first device first).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "audit/types.h"
#include "config/config.h"
#include "platform/error.h"
#include "report/pdf_printer.h"
#include "report/site_report.h"

namespace kwa::report {

/// The pages' Lighthouse reports printed to PDF while the run goes on, each as soon as its page
/// is done, and the printer (with its kept browser) for the rest of the PDF report. Ends the
/// browser when it goes.
class PageReportPDFs {
 public:
  explicit PageReportPDFs(const config::Config& cfg);

  /// Prints each device's Lighthouse report of the page (<stem>.report.html, the stem being
  /// audit::ReportStem) to <stem>.report.pdf beside it, the first device first, unless it has
  /// no report or there is no Chrome. A failure is shown as a warning and leaves that report
  /// out of the PDF report. A report already printed is not printed again.
  void Print(const audit::AuditResult& page);

  /// The page's printed PDFs, one per device that has one, in the run's order of the devices.
  std::vector<std::string> Printed(const audit::AuditResult& page) const;

  /// Removes the page PDFs printed so far, for a PDF report that will not take them.
  void Discard();

  PdfPrinter& Printer() { return printer_; }

 private:
  std::string chrome_, reportDir_;
  PdfPrinter printer_;
  /// Report stem: its PDF, or "" when none was made.
  std::map<std::string, std::string> done_;
};

/// report.pdf: the report page, then each page's printed report (printed now when `pages` has
/// not printed it yet), merged.
Status GeneratePDF(const SiteReport& report, PageReportPDFs& pages);
/// The same with every page's report printed at the end.
Status GeneratePDF(const SiteReport& report);

/// Joins `inputs` into `output` with the first of pdfunite, pdftk and gs found on PATH.
Status MergePDFs(const std::vector<std::string>& inputs, const std::string& output);

}  // namespace kwa::report
