#include "audit/zap.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "audit/container.h"
#include "audit/docker_failure.h"
#include "audit/extended_detail.h"
#include "audit/json_fields.h"
#include "platform/console.h"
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
      a.PluginID = json::Text(alert, "pluginid");
      // Each address once, in the order ZAP met them: one address with several parameters
      // is one place to fix.
      if (const json::Json* instances = json::Path(alert, {"instances"});
          instances != nullptr && instances->is_array()) {
        for (const auto& instance : *instances) {
          std::string uri = json::Text(instance, "uri");
          if (uri.empty() || std::find(a.URLs.begin(), a.URLs.end(), uri) != a.URLs.end()) {
            continue;
          }
          a.URLs.push_back(std::move(uri));
        }
      }
      result.Alerts.push_back(std::move(a));
    }
  }
  return result;
}

std::vector<std::string> ZAPSessionEnv(const config::Session& session, const std::string& host,
                                       std::vector<std::string>* dropped) {
  auto headers = session.RevealHeaders();
  if (headers.empty()) return {};
  if (dropped != nullptr) {
    for (size_t i = 1; i < headers.size(); ++i) dropped->push_back(headers[i].Name);
  }
  return {"ZAP_AUTH_HEADER=" + headers[0].Name, "ZAP_AUTH_HEADER_VALUE=" + headers[0].Value,
          "ZAP_AUTH_HEADER_SITE=" + host};
}

}  // namespace detail

std::string ZAPUnavailable() {
  return platform::LookPath("docker").empty() ? "Docker not found" : "";
}

ZAPResult RunZAP(const std::string& baseURL, const config::Config& cfg) {
  ZAPResult result;
  if (std::string why = ZAPUnavailable(); !why.empty()) {
    result.Error = why;
    return result;
  }
  // An unguessable folder of our own (0700), removed with everything in it on every way out.
  // The container runs as our user and group, so it can write there and nobody else can:
  // no other local user can swap the report while the scan runs.
  auto work = platform::TempDir::Create("zap_");
  if (!work) {
    result.Error = "could not create ZAP work dir: " + work.error().Message;
    return result;
  }
  // The image's home folder (/home/zap) and working folder (/zap) belong to its own user, not
  // to ours. The scan script writes its plan and summary into HOME and ZAP keeps its settings
  // and add-ons in its own folder, so both go to a folder of ours inside the mount: HOME and
  // the working folder for the script, "-dir" for ZAP (which would not take HOME from the
  // environment on older Java when our user has no account in the image). That is all the
  // image needs to run as another user; nothing is opened to anyone else.
  const std::string home = platform::JoinPath({work->Path(), "home"});
  if (::mkdir(home.c_str(), 0700) != 0) {
    result.Error = "could not create ZAP work dir: " + platform::ErrnoText(errno);
    return result;
  }
  const std::string docker = platform::LookPath("docker");
  const std::string user = std::to_string(::geteuid()) + ":" + std::to_string(::getegid());
  ScanContainer container(docker, "zap");
  std::vector<std::string> args = {"run",
                                   "--rm",
                                   "--name",
                                   container.Name(),
                                   "--user",
                                   user,
                                   "-e",
                                   "HOME=/zap/wrk/home",
                                   "-w",
                                   "/zap/wrk/home",
                                   "-v",
                                   work->Path() + ":/zap/wrk/:rw",
                                   cfg.ZAPImage,
                                   "zap-baseline.py",
                                   "-t",
                                   baseURL,
                                   "-J",
                                   "report.json",
                                   "-I",
                                   "-z",
                                   "-dir /zap/wrk/home/.ZAP"};
  // The session's header reaches the container through docker's environment: "-e NAME"
  // without a value passes docker's own, so no value is on a command line.
  platform::RunOptions opts;
  std::vector<std::string> dropped;
  std::string host = baseURL;
  if (auto scheme = host.find("://"); scheme != std::string::npos) host.erase(0, scheme + 3);
  host = host.substr(0, host.find_first_of(":/?#"));
  opts.Env = detail::ZAPSessionEnv(cfg.Session, host, &dropped);
  std::vector<std::string> pass;
  for (const auto& entry : opts.Env)
    pass.insert(pass.end(), {"-e", entry.substr(0, entry.find('='))});
  args.insert(args.begin() + 1, pass.begin(), pass.end());
  if (!dropped.empty()) {
    std::string names;
    for (const auto& n : dropped) names += (names.empty() ? "" : ", ") + n;
    console::Warn("ZAP takes one header of the session; it scans without: " + names);
  }
  // Docker's own complaints (no engine, no image) come on the error stream: kept to say why
  // a scan gave no report.
  opts.Err.Capture = true;
  auto run = platform::Run(docker, args, opts);
  if (run && run->Interrupted) {
    result.Error = "interrupted";
    return result;
  }
  if (!run) {
    result.Error = "could not start docker: " + run.error().Message;
    return result;
  }

  const std::string reportPath = platform::JoinPath({work->Path(), "report.json"});
  if (!platform::Exists(reportPath)) {
    result.Error = ContainerFailure({"ZAP", cfg.ZAPImage, "zap"}, *run);
    return result;
  }
  auto text = platform::ReadFile(reportPath);
  if (!text) {
    result.Error = "could not read ZAP report: " + text.error().Message;
    return result;
  }
  return detail::ParseZAPReport(*text);
}

}  // namespace kwa::audit
