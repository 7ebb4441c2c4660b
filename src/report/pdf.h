#pragma once
/// report.pdf: the printed report page followed by every page's Lighthouse report (each
/// device's, the first device first), then each user flow's measured steps' reports.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "audit/flow.h"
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

  /// Prints each measured step's own Lighthouse report of the flow
  /// (<ReportStem>.step<N>.report.html, N counting the measured steps of the replay from 1) to
  /// <ReportStem>.step<N>.report.pdf beside it, each replay in the order of its device. The flow
  /// report itself shows only its summary when printed, so the steps' reports are what the PDF
  /// takes. A step not measured, or whose report file is missing, is left out; a failed print
  /// is a warning, as for a page.
  void PrintFlow(const audit::FlowResult& flow);

  /// The flow's printed step PDFs, in the order PrintFlow takes them.
  std::vector<std::string> PrintedFlow(const audit::FlowResult& flow) const;

  /// Removes the page PDFs printed so far, for a PDF report that will not take them.
  void Discard();

  PdfPrinter& Printer() { return printer_; }

 private:
  std::string chrome_, reportDir_;
  PdfPrinter printer_;
  /// Prints <stem>.report.html to <stem>.report.pdf once, when the HTML file is there.
  void printStem(const std::string& stem);
  /// Report stem: its PDF, or "" when none was made.
  std::map<std::string, std::string> done_;
};

/// report.pdf: the report page, then each page's printed report, then each flow's printed step
/// reports (each printed now when `pages` has not printed it yet), merged.
Status GeneratePDF(const SiteReport& report, PageReportPDFs& pages);
/// The same with every page's report printed at the end.
Status GeneratePDF(const SiteReport& report);

/// Joins `inputs` into `output` with the first of pdfunite, pdftk and gs found on PATH.
Status MergePDFs(const std::vector<std::string>& inputs, const std::string& output);

}  // namespace kwa::report
