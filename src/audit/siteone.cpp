#include "audit/siteone.h"

#include <optional>

#include "audit/container.h"
#include "audit/docker_failure.h"
#include "audit/extended_detail.h"
#include "audit/json_fields.h"
#include "platform/process.h"

namespace kwa::audit {
namespace detail {
namespace {

/// A status read as "statusCode", else as "status" (the crawler's own name, written as a
/// decimal text); 0 when neither holds a usable number.
int64_t statusOf(const json::Json& entry) {
  for (const char* key : {"statusCode", "status"}) {
    if (auto s = json::WholeOrDigits(json::Path(entry, {key}))) return *s;
  }
  return 0;
}

/// The URL list: "urls" when it holds entries, else the crawler's "results".
const json::Json* urlList(const json::Json& out) {
  for (const char* key : {"urls", "results"}) {
    const json::Json* list = json::Path(out, {key});
    if (list != nullptr && list->is_array() && !list->empty()) return list;
  }
  return nullptr;
}

}  // namespace

SiteOneResult ParseSiteOneOutput(std::string_view text) {
  SiteOneResult result;
  auto out = json::Parse(text);
  if (!out || !out->is_object()) {
    result.Error = "could not parse SiteOne output";
    return result;
  }
  for (auto path : {std::initializer_list<const char*>{"totalUrls"}, {"stats", "totalUrls"}}) {
    if (auto n = json::Number(json::Path(*out, path))) {
      result.TotalURLs = json::Truncate(*n);
      break;
    }
  }
  const json::Json* urls = urlList(*out);
  if (urls == nullptr) return result;
  result.TotalURLs = static_cast<int64_t>(urls->size());
  for (const auto& entry : *urls) {
    if (!entry.is_object()) continue;
    int64_t status = statusOf(entry);
    if (status >= 400) {
      ++result.BrokenLinks;
      result.Issues.push_back(
          {json::Text(entry, "url"), "error", "HTTP " + std::to_string(status)});
    } else if (status >= 300) {
      ++result.Redirects;
    }
  }
  return result;
}

}  // namespace detail

std::string SiteOneUnavailable() {
  if (!platform::LookPath("siteone-crawler").empty() || !platform::LookPath("docker").empty()) {
    return "";
  }
  return "Docker not found and no siteone-crawler on PATH";
}

SiteOneResult RunSiteOne(const std::string& baseURL, const config::Config& cfg) {
  SiteOneResult result;
  std::vector<std::string> crawl = {"--url=" + baseURL, "--output=json", "--max-workers=4"};
  // The crawler ships as a native program; a container is only the way without it.
  std::string program = platform::LookPath("siteone-crawler");
  std::vector<std::string> args = crawl;
  std::optional<ScanContainer> container;
  if (program.empty()) {
    program = platform::LookPath("docker");
    if (program.empty()) {
      result.Error = SiteOneUnavailable();
      return result;
    }
    container.emplace(program, "siteone");
    args = {"run", "--rm", "--name", container->Name(), cfg.SiteOneImage};
    args.insert(args.end(), crawl.begin(), crawl.end());
  }
  platform::RunOptions opts;
  opts.Out.Capture = true;
  // The crawler's progress goes to stderr; kept only from a container, where it also holds
  // Docker's own complaints (no engine, no image) that say why nothing came out.
  opts.Err.Capture = container.has_value();
  auto run = platform::Run(program, args, opts);
  bool failed = !run || !run->Ok();
  if (failed && (!run || run->Out.empty())) {
    result.Error = run && container && !run->Interrupted
                       ? ContainerFailure({"SiteOne Crawler", cfg.SiteOneImage, "siteone"}, *run)
                       : "siteone crawler failed: " + platform::RunFailure(run);
    return result;
  }
  return detail::ParseSiteOneOutput(run->Out);
}

}  // namespace kwa::audit
