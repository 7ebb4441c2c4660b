#include "platform/settings_json.h"

#include "platform/json_depth.h"
#include "platform/json_writer.h"

namespace kwa::platform {

using Json = nlohmann::json;

Result<Json> ParseSettingsJson(std::string_view text, const std::string& prefix) {
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return Fail(prefix + "is empty");
  if (JsonNestsDeeperThan(text)) return Fail(prefix + "not read: " + JsonTooDeepMessage());
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    // "[json.exception.parse_error.101] parse error at line 2, column 5: ..." without the
    // library's own tag.
    std::string what = e.what();
    if (auto tag = what.find("] "); what.starts_with("[json.") && tag != std::string::npos) {
      what = what.substr(tag + 2);
    }
    return Fail(prefix + "not valid JSON: " + PrintableText(what));
  }
}

std::string PrintableText(std::string_view text) {
  std::string out;
  AppendJsonString(out, text);
  return out.substr(1, out.size() - 2);
}

std::string JsonKindName(const Json& value) {
  switch (value.type()) {
    case Json::value_t::object:
      return "an object";
    case Json::value_t::array:
      return "a list";
    case Json::value_t::string:
      return "a text";
    case Json::value_t::boolean:
      return "true/false";
    case Json::value_t::null:
      return "null";
    default:
      return "a number";
  }
}

std::string ShownJsonValue(const Json& value) {
  if (value.is_structured()) return JsonKindName(value);
  std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  constexpr size_t kMax = 60;
  if (text.size() > kMax) {
    // The dump is valid UTF-8: the cut falls before a character, never inside one.
    size_t cut = kMax;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text = text.substr(0, cut) + "…";
  }
  return text;
}

}  // namespace kwa::platform
