#pragma once
/// Choosing pages by address: the --include and --exclude expressions.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/left_out.h"
#include "platform/error.h"

namespace re2 {
class RE2;
}

namespace kwa::discovery {

/// The --include and --exclude expressions (RE2), searched anywhere in the whole URL (scheme,
/// host, path, query) as grep does: "^" and "$" anchor when wanted. A URL is kept when it
/// matches some include, or none was given, and no exclude. Cheap to copy: the compiled
/// expressions are shared and never change.
class UrlFilter {
 public:
  /// Keeps every URL.
  UrlFilter() = default;

  /// Fails on the first expression that does not compile, naming its flag, as a command-line
  /// error reads: `invalid argument "(" for "--include" flag: missing ): (`.
  static Result<UrlFilter> Make(const std::vector<std::string>& include,
                                const std::vector<std::string>& exclude);

  /// Nothing when `url` is kept, else why not; an exclude is named before a missing include.
  std::optional<LeftOutReason> Check(std::string_view url) const;

  bool KeepsEverything() const { return include_.empty() && exclude_.empty(); }

  /// The expressions as given, in their order: what a run records of how it chose pages.
  std::vector<std::string> IncludePatterns() const;
  std::vector<std::string> ExcludePatterns() const;

 private:
  std::vector<std::shared_ptr<const re2::RE2>> include_;
  std::vector<std::shared_ptr<const re2::RE2>> exclude_;
};

}  // namespace kwa::discovery
