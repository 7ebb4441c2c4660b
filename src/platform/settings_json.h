#pragma once
/// A JSON file a user wrote for the program (a budget, a waiver list): read whole, refused with
/// messages that quote its values safely, whatever bytes they hold.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace kwa::platform {

/// Parses `text`; every refusal starts with `prefix` ("budget b.json: "): an empty text, one
/// nested too deep to walk, or JSON that does not parse (the parser's own words, without its
/// tag).
Result<nlohmann::json> ParseSettingsJson(std::string_view text, const std::string& prefix);

/// Outside text in a message, made safe to print: escaped as inside a JSON string (control
/// characters as \uXXXX) and with every byte that is not UTF-8 as U+FFFD, unquoted.
std::string PrintableText(std::string_view text);

/// "an object", "a list", "a text", "true/false", "null" or "a number".
std::string JsonKindName(const nlohmann::json& value);

/// An outside value shown in a message: a list or an object by its kind alone (writing out a
/// value nested 100,000 deep would recurse as deep), anything else as JSON, escaped and cut
/// short, so a stray control character or a huge value cannot garble the console line.
std::string ShownJsonValue(const nlohmann::json& value);

}  // namespace kwa::platform
