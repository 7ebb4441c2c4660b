/// The --include and --exclude filter against RE2 itself: the input's first line is an
/// include expression, its second an exclude expression, the other lines addresses. The
/// filter must compile exactly when RE2 does, and keep, exclude or leave out each address
/// as a partial match of the two expressions says (an exclude named first).

#include <re2/re2.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/url_filter.h"

namespace {

std::string_view Line(std::string_view& text) {
  const size_t end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Long expressions only make RE2 slow, not the filter more interesting.
  if (size > 4096) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string include(Line(text));
  const std::string exclude(Line(text));
  std::vector<std::string> inc, exc;
  if (!include.empty()) inc.push_back(include);
  if (!exclude.empty()) exc.push_back(exclude);

  RE2::Options options;
  options.set_log_errors(false);
  const RE2 includeRe(include, options);
  const RE2 excludeRe(exclude, options);
  auto filter = kwa::discovery::UrlFilter::Make(inc, exc);
  const bool compiles = (inc.empty() || includeRe.ok()) && (exc.empty() || excludeRe.ok());
  if (filter.has_value() != compiles) __builtin_trap();
  if (!filter) return 0;
  if (filter->KeepsEverything() != (inc.empty() && exc.empty())) __builtin_trap();

  while (!text.empty()) {
    const std::string_view line = Line(text);
    const re2::StringPiece url(line.data(), line.size());
    std::optional<kwa::discovery::LeftOutReason> want;
    if (!exc.empty() && RE2::PartialMatch(url, excludeRe)) {
      want = kwa::discovery::LeftOutReason::kExcluded;
    } else if (!inc.empty() && !RE2::PartialMatch(url, includeRe)) {
      want = kwa::discovery::LeftOutReason::kNotIncluded;
    }
    if (filter->Check(line) != want) __builtin_trap();
  }
  return 0;
}
