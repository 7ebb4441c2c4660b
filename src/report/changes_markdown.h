#pragma once
/// The "Changes since <date>" section of summary.md.

#include <string>

#include "compare/comparison.h"

namespace kwa::report {

/// The section, from its "## " heading to the blank line after it: the averages before and
/// now, the scores that moved per page (a performance move within noise is marked so), the
/// findings new and fixed, the pages new and gone, and the site-wide checks that changed.
std::string ChangesMarkdown(const compare::Comparison& c);

}  // namespace kwa::report
