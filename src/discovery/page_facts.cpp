#include "discovery/page_facts.h"

#include <string>

#include "platform/text.h"

namespace kwa::discovery {
namespace {

/// The reading of a text that is kept as it came, or one of the two texts of a missing value.
template <class T>
platform::Reading<T> Kept(std::string_view text, std::optional<T> value) {
  if (text == kNotSupplied) return platform::Reading<T>::NotSupplied();
  if (text.empty()) return platform::Reading<T>::NotRecorded();
  return {std::move(value), platform::Absence::NotSupplied, std::string(text)};
}

/// Lower case for comparison with ASCII words. Besides ASCII letters the only character whose
/// lower case is an ASCII letter used in them is U+0130 (capital I with dot, lower case "i").
std::string LowerForWords(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\xC4' && i + 1 < s.size() && s[i + 1] == '\xB0') {
      out += 'i';
      ++i;
      continue;
    }
    out += s[i];
  }
  return platform::AsciiLower(out);
}

}  // namespace

WholeFact WholeFactFromText(std::string_view text) {
  std::optional<int64_t> v = platform::PlainWholeNumber(text);
  if (v && std::to_string(*v) == text) return WholeFact::Of(*v);
  return Kept(text, v);
}

IndexFact IndexFactFromText(std::string_view text) {
  if (text == kIndexable) return IndexFact::Of(true);
  if (text == kNonIndexable) return IndexFact::Of(false);
  std::string t = LowerForWords(text);
  std::optional<bool> v;
  if (t.starts_with("indexable")) {
    v = true;
  } else if (t.starts_with("non-indexable") || t.starts_with("noindex")) {
    v = false;
  }
  return Kept(text, v);
}

}  // namespace kwa::discovery
