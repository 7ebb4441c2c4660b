#include "discovery/login.h"

#include <re2/re2.h>

#include "platform/text.h"

namespace kwa::discovery {
namespace {

/// The path of an address: from the first "/" after the authority to "?" or "#".
std::string_view pathOf(std::string_view url) {
  auto scheme = url.find("://");
  size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
  auto slash = url.find('/', start);
  if (slash == std::string_view::npos) return "";
  auto end = url.find_first_of("?#", slash);
  return url.substr(slash, end == std::string_view::npos ? url.npos : end - slash);
}

bool namesLogin(std::string_view path) {
  const std::string lower = platform::AsciiLower(path);
  for (const char* word : {"login", "signin", "sign-in"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

/// The same address told apart from a trailing "/" on its own: "/a" and "/a/" are one page.
bool sameAddress(std::string_view a, std::string_view b) {
  auto trim = [](std::string_view s) {
    while (!s.empty() && s.back() == '/') s.remove_suffix(1);
    return s;
  };
  return trim(a) == trim(b);
}

}  // namespace

Result<LoginDetector> LoginDetector::Create(const std::string& pattern) {
  LoginDetector d;
  if (pattern.empty()) return d;
  RE2::Options options;
  options.set_log_errors(false);
  auto re = std::make_unique<RE2>(pattern, options);
  if (!re->ok()) {
    return Fail("invalid argument for \"--login-url\" flag: not a regular expression (" +
                re->error() + ")");
  }
  d.custom_ = std::move(re);
  return d;
}

LoginDetector::LoginDetector(LoginDetector&&) noexcept = default;
LoginDetector& LoginDetector::operator=(LoginDetector&&) noexcept = default;
LoginDetector::~LoginDetector() = default;

bool LoginDetector::RedirectedToLogin(std::string_view requestedURL,
                                      std::string_view finalURL) const {
  if (finalURL.empty() || sameAddress(requestedURL, finalURL)) return false;
  if (custom_) {
    return RE2::PartialMatch(re2::StringPiece(finalURL.data(), finalURL.size()), *custom_);
  }
  return namesLogin(pathOf(finalURL)) && !namesLogin(pathOf(requestedURL));
}

}  // namespace kwa::discovery
