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

}  // namespace

WholeFact WholeFactFromText(std::string_view text) {
  std::optional<int64_t> v = platform::PlainWholeNumber(text);
  if (v && std::to_string(*v) == text) return WholeFact::Of(*v);
  return Kept(text, v);
}

IndexFact IndexFactFromText(std::string_view text) {
  if (text == kIndexable) return IndexFact::Of(true);
  if (text == kNonIndexable) return IndexFact::Of(false);
  std::string t = platform::LowerForWords(text);
  std::optional<bool> v;
  if (t.starts_with("indexable")) {
    v = true;
  } else if (t.starts_with("non-indexable") || t.starts_with("noindex")) {
    v = false;
  }
  return Kept(text, v);
}

}  // namespace kwa::discovery
