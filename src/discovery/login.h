#pragma once
/// Login detection: a page whose request ended at a login page was not audited as the user
/// meant, most often because the session expired or never worked. Such a page is flagged in
/// every report; the run goes on.

#include <memory>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace re2 {
class RE2;
}

namespace kwa::discovery {

class LoginDetector {
 public:
  /// `pattern` empty: a final path holding "login", "signin" or "sign-in" (any letter case)
  /// where the requested path held none. Otherwise a regular expression (RE2) searched in
  /// the whole final address; an invalid one is refused, naming --login-url.
  static Result<LoginDetector> Create(const std::string& pattern);

  LoginDetector(LoginDetector&&) noexcept;
  LoginDetector& operator=(LoginDetector&&) noexcept;
  ~LoginDetector();

  /// True when `finalURL` is another address than `requestedURL` and a login page's. An
  /// empty final address (not known) is never one.
  bool RedirectedToLogin(std::string_view requestedURL, std::string_view finalURL) const;

 private:
  LoginDetector() = default;
  std::unique_ptr<re2::RE2> custom_;
};

}  // namespace kwa::discovery
