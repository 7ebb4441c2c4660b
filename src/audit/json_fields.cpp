#include "audit/json_fields.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/json_depth.h"

namespace kwa::audit::json {

std::optional<Json> Parse(std::string_view text) {
  if (platform::JsonNestsDeeperThan(text)) return std::nullopt;
  Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

const Json* Member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::string Text(const Json& object, const char* key) {
  const Json* value = Member(object, key);
  if (value == nullptr || !value->is_string()) return "";
  return value->get<std::string>();
}

const Json* Path(const Json& root, std::initializer_list<const char*> keys) {
  const Json* at = &root;
  for (const char* key : keys) {
    at = Member(*at, key);
    if (at == nullptr) return nullptr;
  }
  return at;
}

std::optional<double> Number(const Json* value) {
  if (value == nullptr || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

int64_t Truncate(double value) {
  if (std::isnan(value)) return 0;
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  constexpr double kLimit = 9223372036854775808.0;
  if (value >= kLimit) return std::numeric_limits<int64_t>::max();
  if (value <= -kLimit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(std::trunc(value));
}

std::optional<int64_t> WholeOrDigits(const Json* value) {
  if (value == nullptr) return std::nullopt;
  // Whole numbers are read as whole numbers: through a double, those above 2^53 would change.
  if (value->is_number_unsigned()) {
    const uint64_t u = value->get<uint64_t>();
    constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    return static_cast<int64_t>(u > kMax ? kMax : u);
  }
  if (value->is_number_integer()) return value->get<int64_t>();
  if (value->is_number()) return Truncate(value->get<double>());
  if (!value->is_string()) return std::nullopt;
  const std::string& s = value->get_ref<const std::string&>();
  if (s.empty()) return std::nullopt;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  int64_t n = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return n;
}

}  // namespace kwa::audit::json
