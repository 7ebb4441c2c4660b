#include "report/devices.h"

namespace kwa::report {

std::vector<config::Device> ShownDevices(const SiteReport& report) {
  return config::DevicesOf(report.Cfg);
}

const audit::LighthouseRun* RunOnDevice(const audit::AuditResult& page,
                                        const std::vector<config::Device>& devices, size_t i) {
  if (i >= devices.size()) return i == 0 ? &page.Lighthouse : nullptr;
  return audit::LighthouseRunOn(page, devices[i], devices);
}

Averages AveragesOnDevice(const SiteReport& report, const std::vector<config::Device>& devices,
                          size_t i) {
  if (i < devices.size()) {
    for (const auto& d : report.DeviceAvg) {
      if (d.Device == devices[i]) return d.Avg;
    }
  }
  return i == 0 ? report.Avg : Averages{};
}

std::string DevicesText(const std::vector<config::Device>& devices) {
  std::string out;
  for (size_t i = 0; i < devices.size(); ++i) {
    out += (i > 0 ? " / " : "") + std::string(config::DeviceName(devices[i]));
  }
  return out;
}

std::optional<int64_t> ScoreGap(const audit::Score& first, const audit::Score& second) {
  const auto a = audit::ShownScore(first), b = audit::ShownScore(second);
  if (!a || !b) return std::nullopt;
  return *b - *a;
}

std::string GapText(int64_t gap) {
  if (gap > 0) return "+" + std::to_string(gap);
  if (gap < 0) return "\u2212" + std::to_string(-gap);
  return "0";
}

}  // namespace kwa::report
