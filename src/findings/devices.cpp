#include "findings/devices.h"

namespace kwa::findings {

std::vector<config::Device> RunDevices(const std::vector<audit::AuditResult>& pages,
                                       std::span<const config::Device> devices) {
  if (!devices.empty()) return {devices.begin(), devices.end()};
  return {pages.empty() ? config::Device::Mobile : pages.front().Lighthouse.Device};
}

}  // namespace kwa::findings
