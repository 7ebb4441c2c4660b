#include "report/findings_csv.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "platform/files.h"

namespace kwa::report {
namespace {

/// A whole number for a numeric cell, or "" for none.
std::string wholeCell(std::optional<double> v) {
  return v ? std::to_string(std::llround(*v)) : std::string();
}

std::string itemsCell(const findings::Group& g) {
  std::string out;
  const size_t n = std::min(g.Items.size(), kCsvItems);
  for (size_t i = 0; i < n; ++i) {
    const findings::GroupItem& item = g.Items[i];
    out += (i > 0 ? "; " : "") + item.Target + " (" + std::to_string(item.Pages) +
           (item.Pages == 1 ? " page)" : " pages)");
  }
  if (g.Items.size() > n) out += "; and " + std::to_string(g.Items.size() - n) + " more";
  return out;
}

std::string toolKeys(const std::vector<findings::Tool>& tools) {
  std::string out;
  for (findings::Tool t : tools)
    out += (out.empty() ? "" : " ") + std::string(findings::ToolKey(t));
  return out;
}

std::string deviceNames(const std::vector<config::Device>& devices) {
  std::string out;
  for (config::Device d : devices)
    out += (out.empty() ? "" : " ") + std::string(config::DeviceName(d));
  return out;
}

/// One row; `last` is the devices cell of a run of several devices, none on a run of one.
void row(std::string& out, std::initializer_list<std::string_view> cells,
         std::optional<std::string_view> last = std::nullopt) {
  bool first = true;
  for (std::string_view c : cells) {
    if (!first) out += ',';
    first = false;
    out += CsvCell(c);
  }
  if (last) out += ',' + CsvCell(*last);
  out += "\r\n";
}

}  // namespace

std::string CsvCell(std::string_view text) {
  std::string cell;
  // A spreadsheet takes a cell starting with one of these for a formula (or, after a tab or
  // CR, may): the quote makes it text.
  if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) {
    cell += '\'';
  }
  cell += text;
  if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (char c : cell) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string FindingsCSV(const findings::Findings& f) {
  std::string out;
  // Last, so every column of a one-device file keeps its place in a file of several.
  const bool devices = f.Devices.size() > 1;
  row(out,
      {"rank", "fingerprint", "key", "title", "category", "severity", "status", "waiver",
       "waiver_reason", "tools", "pages_affected", "pages_audited", "savings_ms", "savings_bytes",
       "items"},
      devices ? std::optional<std::string_view>("devices") : std::nullopt);
  int64_t rank = 0;
  for (const findings::Group& g : f.Groups) {
    const char* waiver = !g.Waiver ? "" : g.Waiver->Expired ? "expired" : "waived";
    row(out,
        {std::to_string(++rank), g.Fingerprint, g.Key, g.Title, findings::AreaKey(g.Category),
         findings::SeverityName(g.Level), findings::StatusName(g.State), waiver,
         g.Waiver ? g.Waiver->Reason : "", toolKeys(g.Tools), std::to_string(g.Pages.size()),
         std::to_string(f.PagesAudited), wholeCell(g.SavingsMs), wholeCell(g.SavingsBytes),
         itemsCell(g)},
        devices ? std::optional<std::string>(deviceNames(g.Devices)) : std::nullopt);
  }
  return out;
}

Status GenerateFindingsCSV(const SiteReport& report) {
  return platform::WriteFileAtomic(platform::JoinPath({report.Cfg.ReportDir, "findings.csv"}),
                                   FindingsCSV(report.Findings), 0644);
}

}  // namespace kwa::report
