#include "config/config.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "platform/base64.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"

namespace kwa::config {

const char* DeviceName(Device d) {
  return d == Device::Desktop ? "desktop" : "mobile";
}

std::optional<Device> DeviceNamed(std::string_view name) {
  if (name == "mobile") return Device::Mobile;
  if (name == "desktop") return Device::Desktop;
  return std::nullopt;
}

Result<std::vector<Device>> ParseDevices(std::string_view list) {
  std::vector<Device> devices;
  if (platform::Trim(list).empty()) return Fail("no device given (mobile, desktop or both)");
  for (std::string_view part : platform::Split(list, ',')) {
    auto d = DeviceNamed(platform::Trim(part));
    if (!d) {
      return Fail("\"" + std::string(platform::Trim(part)) + "\" is not mobile or desktop");
    }
    if (std::find(devices.begin(), devices.end(), *d) != devices.end()) {
      return Fail(std::string(DeviceName(*d)) + " is named twice");
    }
    devices.push_back(*d);
  }
  return devices;
}

std::vector<Device> DevicesOf(const Config& cfg) {
  auto devices = ParseDevices(cfg.Preset);
  return devices ? *devices : std::vector<Device>{Device::Mobile};
}

Result<std::string> SetupDirs(const std::string& baseDir, const std::string& domain,
                              const std::string& timestamp) {
  std::string path = platform::JoinPath({baseDir, "lighthouse-reports", domain + "_" + timestamp});
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) return Fail("mkdir " + path + ": " + ec.message());
  // create_directories uses 0777 less umask; the report directory is 0755 as documented.
  ::chmod(path.c_str(), 0755);
  return path;
}

std::string FindChrome() {
  for (const char* app : {"/Applications/Google Chrome.app/Contents/MacOS/Google Chrome",
                          "/Applications/Chromium.app/Contents/MacOS/Chromium"}) {
    if (platform::Exists(app)) return app;
  }
  for (const char* name : {"google-chrome", "chromium-browser", "chromium"}) {
    std::string found = platform::LookPath(name);
    if (!found.empty()) return found;
  }
  return "";
}

std::string GetLighthouseVersion() {
  platform::RunOptions opts;
  opts.Out.Capture = true;
  auto run = platform::Run("lighthouse", {"--version"}, opts);
  if (!run || !run->Ok()) return "?";
  return run->Out;
}

std::string LogoMediaType(const std::string& path) {
  auto slash = path.find_last_of("/\\");
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  auto dot = last.rfind('.');
  std::string ext = dot == std::string::npos ? "" : last.substr(dot);
  ext = platform::AsciiLower(ext);
  if (ext == ".webp") return "image/webp";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".svg") return "image/svg+xml";
  return "image/png";
}

std::string LogoDataURI(const std::string& path) {
  if (path.empty()) return "";
  auto bytes = platform::ReadFile(path);
  if (!bytes) return "";
  return "data:" + LogoMediaType(path) + ";base64," + platform::Base64Encode(*bytes);
}

}  // namespace kwa::config
