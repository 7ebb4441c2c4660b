#include "audit/zap.h"

#include <sys/stat.h>

#include <cerrno>

#include "audit/container.h"
#include "audit/extended_detail.h"
#include "audit/json_fields.h"
#include "platform/files.h"
#include "platform/process.h"

namespace kwa::audit {
namespace detail {

ZAPResult ParseZAPReport(std::string_view text) {
  ZAPResult result;
  auto report = json::Parse(text);
  if (!report || !report->is_object()) {
    result.Error = "could not parse ZAP report JSON";
    return result;
  }
  const json::Json* sites = json::Path(*report, {"site"});
  if (sites == nullptr || !sites->is_array()) return result;
  for (const auto& site : *sites) {
    const json::Json* alerts = json::Path(site, {"alerts"});
    if (alerts == nullptr || !alerts->is_array()) continue;
    for (const auto& alert : *alerts) {
      if (!alert.is_object()) continue;
      ZAPAlert a;
      std::string risk = json::Text(alert, "riskdesc");
      a.Risk = risk.substr(0, risk.find(" ("));
      a.Name = json::Text(alert, "alert");
      // ZAP writes every member as a text, "count" too ("3"): digits count as their number.
      a.Count = json::WholeOrDigits(json::Path(alert, {"count"})).value_or(0);
      result.Alerts.push_back(std::move(a));
    }
  }
  return result;
}

}  // namespace detail

ZAPResult RunZAP(const std::string& baseURL, const config::Config& cfg) {
  ZAPResult result;
  std::string docker = platform::LookPath("docker");
  if (docker.empty()) {
    result.Error = "docker not available";
    return result;
  }
  // An unguessable folder of our own, removed with everything in it on every way out. ZAP runs
  // as its own user inside the container and must be able to write its report into it.
  auto work = platform::TempDir::Create("zap_");
  if (!work) {
    result.Error = "could not create ZAP work dir: " + work.error().message;
    return result;
  }
  if (::chmod(work->path().c_str(), 0777) != 0) {
    result.Error = "could not create ZAP work dir: " + platform::ErrnoText(errno);
    return result;
  }
  ScanContainer container(docker, "zap");
  auto run = platform::Run(
      docker, {"run", "--rm", "--name", container.name(), "-v", work->path() + ":/zap/wrk/:rw",
               cfg.ZAPImage, "zap-baseline.py", "-t", baseURL, "-J", "report.json", "-I"});
  if (run && run->interrupted) {
    result.Error = "interrupted";
    return result;
  }

  auto text = platform::ReadFile(platform::JoinPath({work->path(), "report.json"}));
  if (!text) {
    result.Error = "could not read ZAP report: " + text.error().message;
    return result;
  }
  return detail::ParseZAPReport(*text);
}

}  // namespace kwa::audit
