#pragma once
/// The crawl's facts of a page as values, and how they are read from the texts other tools
/// and files give them as.

#include <cstdint>
#include <string_view>

#include "platform/reading.h"

namespace kwa::discovery {

/// A whole number of the crawl: the status code, the words, the title's length.
using WholeFact = platform::Reading<int64_t>;
/// Whether the page may be indexed: true for indexable.
using IndexFact = platform::Reading<bool>;

/// The words our own crawl uses for the two indexabilities.
inline constexpr std::string_view kIndexable = "Indexable";
inline constexpr std::string_view kNonIndexable = "Non-Indexable";
/// The text of a value asked for and not supplied.
inline constexpr std::string_view kNotSupplied = "N/A";

/// A whole number given as text (a cell of a crawler's export or of a page list, or a journal
/// written by an earlier version): "N/A" is not supplied, "" never recorded, plain decimal is
/// the number itself; any other text is kept as it came, with the number read from it where it
/// is one ("0012" is 12, "1,234" none).
WholeFact WholeFactFromText(std::string_view text);

/// An indexability given as text, kept alike: "Indexable" and "Non-Indexable" are the two
/// values; any other text is kept as it came, read as indexable when it begins with
/// "indexable" and as not indexable when it begins with "non-indexable" or "noindex" (either
/// case), else as neither.
IndexFact IndexFactFromText(std::string_view text);

}  // namespace kwa::discovery
