#pragma once
/// The waiver file (--waivers FILE): a JSON list of accepted problems, each with a reason and
/// an expiry date. Read and checked whole before any site runs, like the budget file.

#include <re2/re2.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "findings/findings.h"
#include "platform/error.h"

namespace kwa::findings {

struct Waiver {
  size_t Entry = 0;  ///< 1 for the file's first waiver
  /// Either a fingerprint, or a rule with an optional address pattern.
  std::optional<std::string> Fingerprint;
  std::optional<std::string> Rule;
  std::string Pattern;                   ///< as written; "" for every address
  std::shared_ptr<const RE2> Addresses;  ///< null: every address
  std::string Reason;
  std::string Expires;  ///< "YYYY-MM-DD"
};

struct Waivers {
  std::string File;  ///< the path as given on the command line
  std::vector<Waiver> Entries;
};

/// Reads the waiver file at `path`. Every refusal names the file, the entry and the key:
/// `waivers w.json: waiver 2, expires: must be a date YYYY-MM-DD, got "soon"`.
Result<Waivers> LoadWaivers(const std::string& path);
Result<Waivers> ParseWaivers(std::string_view text, const std::string& file);

/// Marks the groups a waiver matches; `today` is "YYYY-MM-DD". A waiver past its date still
/// marks its groups (shown as expired) but they count again, and a warning names it.
void ApplyWaivers(Findings& findings, const Waivers& waivers, std::string_view today);

}  // namespace kwa::findings
