#include "discovery/url_filter.h"

#include <re2/re2.h>

#include <algorithm>

namespace kwa::discovery {
namespace {

Status compile(const std::vector<std::string>& expressions, const char* flag,
               std::vector<std::shared_ptr<const RE2>>& out) {
  RE2::Options options;
  options.set_log_errors(false);
  for (const auto& e : expressions) {
    auto re = std::make_shared<const RE2>(e, options);
    if (!re->ok()) {
      return Fail("invalid argument \"" + e + "\" for \"--" + flag + "\" flag: " + re->error());
    }
    out.push_back(std::move(re));
  }
  return {};
}

bool anyMatches(const std::vector<std::shared_ptr<const RE2>>& res, std::string_view url) {
  return std::any_of(res.begin(), res.end(), [&](const auto& re) {
    return RE2::PartialMatch(re2::StringPiece(url.data(), url.size()), *re);
  });
}

}  // namespace

Result<UrlFilter> UrlFilter::Make(const std::vector<std::string>& include,
                                  const std::vector<std::string>& exclude) {
  UrlFilter filter;
  if (auto ok = compile(include, "include", filter.include_); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = compile(exclude, "exclude", filter.exclude_); !ok) {
    return std::unexpected(ok.error());
  }
  return filter;
}

std::optional<LeftOutReason> UrlFilter::Check(std::string_view url) const {
  if (anyMatches(exclude_, url)) return LeftOutReason::kExcluded;
  if (!include_.empty() && !anyMatches(include_, url)) return LeftOutReason::kNotIncluded;
  return std::nullopt;
}

namespace {

std::vector<std::string> patterns(const std::vector<std::shared_ptr<const RE2>>& list) {
  std::vector<std::string> out;
  out.reserve(list.size());
  for (const auto& re : list) out.push_back(re->pattern());
  return out;
}

}  // namespace

std::vector<std::string> UrlFilter::IncludePatterns() const {
  return patterns(include_);
}

std::vector<std::string> UrlFilter::ExcludePatterns() const {
  return patterns(exclude_);
}

}  // namespace kwa::discovery
