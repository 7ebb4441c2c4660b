#pragma once
/// Lenient readers for the JSON the outside tools write. A tool's report is trusted only as
/// far as its shape goes: every lookup tolerates a missing member or one of another kind, so a
/// changed report degrades into empty texts and "N/A" instead of a failed audit.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace kwa::audit::json {

using Json = nlohmann::json;

/// The whole text as one JSON value, or nullopt when it is not exactly one (leading and
/// trailing white space allowed, anything else around the value is not) or when it nests
/// deeper than platform::kMaxJsonDepth.
std::optional<Json> Parse(std::string_view text);

/// The member `key` when `object` is an object holding it, else nullptr.
const Json* Member(const Json& object, const char* key);

/// The member `key` of an object when it is a JSON text; "" otherwise.
std::string Text(const Json& object, const char* key);

/// Follows `keys` from `root`, each step through an object; nullptr when a step is missing.
const Json* Path(const Json& root, std::initializer_list<const char*> keys);

/// The value as a double when it is a JSON number.
std::optional<double> Number(const Json* value);

/// A number truncated toward zero, held within the 64-bit range (NaN gives 0).
int64_t Truncate(double value);

/// A JSON whole number as it is written (one past the 64-bit range held at its largest
/// value), a JSON fraction truncated toward zero, or a text made only of decimal digits read
/// as the number it spells; nullopt for anything else (also digits beyond the 64-bit range).
std::optional<int64_t> WholeOrDigits(const Json* value);

}  // namespace kwa::audit::json
