#pragma once
/// The compiled patterns that page discovery shares. They match on bytes (Latin-1 mode):
/// every pattern is ASCII, and in RE2's UTF-8 mode a page with one invalid byte would lose
/// its title or links to a silent non-match.

#include <re2/re2.h>

#include <string>
#include <string_view>

namespace kwa::discovery {

struct Patterns {
  RE2 ReTitle;    ///< the first title element; group 1 is its text
  RE2 ReNoIndex;  ///< a meta tag that names robots anywhere inside it
  RE2 ReScript;   ///< a script element with its content
  RE2 ReStyle;    ///< a style element with its content
  RE2 ReTags;     ///< any tag, comment or doctype without ">" inside
  RE2 ReHref;     ///< the quoted href of an anchor; group 1 is the value
  RE2 ReAsset;    ///< a URL that ends in an asset extension, optionally with a query
  Patterns();
};

/// Compiled on first use, read-only afterwards, so threads may share them.
const Patterns& CompiledPatterns();

/// Options for byte-wise matching.
RE2::Options ByteOptions();

/// Replaces every match of `re` in `text` by one space.
std::string ReplaceWithSpace(std::string_view text, const RE2& re);

}  // namespace kwa::discovery
