#pragma once
/// Statements are written with '?' parameters, as SQLite takes them; PostgreSQL numbers its
/// parameters ($1, $2, …). This turns the one into the other without touching a '?' that is
/// part of the text: inside a string, a quoted name or a comment.

#include <string>
#include <string_view>

namespace kwa::platform {

struct NumberedStatement {
  std::string Text;  ///< the statement with $1..$n in place of its '?' parameters
  size_t Count = 0;  ///< how many parameters it takes
};

/// Replaces each '?' outside '…' strings (E'…' with its backslash escapes), "…" names, $tag$…$tag$
/// bodies, -- line comments and /* */ comments (nested, as PostgreSQL reads them) by $1, $2, ….
NumberedStatement NumberPlaceholders(std::string_view sql);

}  // namespace kwa::platform
