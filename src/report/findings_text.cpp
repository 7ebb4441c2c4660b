#include "report/findings_text.h"

#include <cmath>

namespace kwa::report {
namespace {

/// "1.2" for 12 tenths.
std::string tenthsText(long long tenths) {
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

}  // namespace

std::string DurationText(std::optional<double> ms) {
  if (!ms || !(*ms >= 0.5)) return "";
  const long long whole = std::llround(*ms);
  if (whole < 1000) return "~" + std::to_string(whole) + " ms";
  return "~" + tenthsText(std::llround(*ms / 100)) + " s";
}

std::string SizeText(std::optional<double> bytes) {
  if (!bytes || !(*bytes >= 0.5)) return "";
  constexpr double kKiB = 1024, kMiB = 1024 * 1024;
  if (std::llround(*bytes) < 1024) return std::to_string(std::llround(*bytes)) + " B";
  if (const long long kib = std::llround(*bytes / kKiB); kib < 1024) {
    return std::to_string(kib) + " KiB";
  }
  return tenthsText(std::llround(*bytes * 10 / kMiB)) + " MiB";
}

std::string SavingsAmount(const findings::Group& g) {
  std::string time = DurationText(g.SavingsMs);
  std::string size = SizeText(g.SavingsBytes);
  if (time.empty()) return size.empty() ? "" : "~" + size;
  return size.empty() ? time : time + ", " + size;
}

std::string SavingsText(const findings::Group& g) {
  std::string amount = SavingsAmount(g);
  return amount.empty() ? "" : "saves " + amount;
}

std::string ToolsText(const std::vector<findings::Tool>& tools) {
  std::string out;
  for (findings::Tool t : tools) {
    if (!out.empty()) out += ", ";
    out += findings::ToolName(t);
  }
  return out;
}

std::string DevicesText(const findings::Group& g, const findings::Findings& f) {
  if (f.Devices.size() < 2 || g.Devices.empty()) return "";
  if (g.Devices.size() == 1) return std::string(config::DeviceName(g.Devices.front())) + " only";
  std::string out;
  for (size_t i = 0; i < g.Devices.size(); ++i) {
    out += i == 0 ? "" : i + 1 == g.Devices.size() ? " and " : ", ";
    out += config::DeviceName(g.Devices[i]);
  }
  return out;
}

std::string GroupToolsText(const findings::Group& g, const findings::Findings& f) {
  const std::string devices = DevicesText(g, f);
  std::string out;
  for (findings::Tool t : g.Tools) {
    if (!out.empty()) out += ", ";
    out += findings::ToolName(t);
    if (t == findings::Tool::Lighthouse && !devices.empty()) out += " (" + devices + ")";
  }
  return out;
}

std::string PagesText(size_t affected, int64_t audited) {
  return std::to_string(affected) + " of " + std::to_string(audited) +
         (audited == 1 ? " page" : " pages");
}

std::string StatusText(const findings::Group& g, bool statusMeasured) {
  if (g.Waived()) {
    return g.Waiver->Reason.empty() ? "waived" : "waived: " + g.Waiver->Reason;
  }
  std::string status;
  if (g.State != findings::Status::Unknown) {
    status = findings::StatusName(g.State);
  } else if (statusMeasured) {
    status = "status unknown";
  }
  if (g.Waiver && g.Waiver->Expired) {
    status += (status.empty() ? "" : " · ") + std::string("waiver expired on ") + g.Waiver->Expires;
  }
  return status;
}

std::string NoGroupsText(const findings::Findings& f) {
  if (f.PagesAudited <= 0) {
    return "Nothing was measured: no tool reported on any page, so there is no list of "
           "problems.";
  }
  return "No problems found on the " + std::to_string(f.PagesAudited) +
         (f.PagesAudited == 1 ? " page" : " pages") + " audited.";
}

}  // namespace kwa::report
