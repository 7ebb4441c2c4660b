#include "discovery/patterns.h"

namespace kwa::discovery {

RE2::Options ByteOptions() {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingLatin1);
  o.set_log_errors(false);
  // Pages of many megabytes hold many matches; the default DFA budget would make RE2 fall
  // back to its slower engines on them.
  o.set_max_mem(64 << 20);
  return o;
}

Patterns::Patterns()
    : ReTitle(R"((?i)<title[^>]*>([\s\S]*?)</title>)", ByteOptions()),
      ReNoIndex(R"((?i)<meta[^>]*\brobots\b[^>]*>)", ByteOptions()),
      ReScript(R"((?i)<script[\s\S]*?</script>)", ByteOptions()),
      ReStyle(R"((?i)<style[\s\S]*?</style>)", ByteOptions()),
      ReTags(R"(<[^>]+>)", ByteOptions()),
      ReHref(R"re((?i)<a\s[^>]*href=["']([^"']+)["'])re", ByteOptions()),
      ReAsset(
          R"((?i)\.(css|js|png|jpg|jpeg|gif|svg|ico|woff2?|ttf|eot|pdf|zip|mp4|webm|webp|json|txt|xml)(\?.*)?$)",
          ByteOptions()) {}

const Patterns& CompiledPatterns() {
  static const Patterns compiled;
  return compiled;
}

std::string ReplaceWithSpace(std::string_view text, const RE2& re) {
  std::string out;
  out.reserve(text.size());
  re2::StringPiece input(text.data(), text.size());
  re2::StringPiece match;
  size_t pos = 0;
  while (pos < text.size() && re.Match(input, pos, text.size(), RE2::UNANCHORED, &match, 1)) {
    // None of the patterns can match empty text; stopping keeps the loop finite anyway.
    if (match.empty()) break;
    size_t start = static_cast<size_t>(match.data() - text.data());
    out.append(text.substr(pos, start - pos));
    out += ' ';
    pos = start + match.size();
  }
  if (pos < text.size()) out.append(text.substr(pos));
  return out;
}

}  // namespace kwa::discovery
