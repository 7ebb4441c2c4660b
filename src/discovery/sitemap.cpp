#include "discovery/sitemap.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <unordered_set>

#include "discovery/fetch.h"
#include "discovery/patterns.h"
#include "discovery/text.h"
#include "discovery/url.h"
#include "platform/text.h"

namespace kwa::discovery {
namespace {

/// Namespace URI and local name arrive joined by this character, which no local name holds.
constexpr char kNamespaceSeparator = ' ';

std::string_view localName(const XML_Char* name) {
  std::string_view n(name);
  auto sep = n.rfind(kNamespaceSeparator);
  return sep == std::string_view::npos ? n : n.substr(sep + 1);
}

struct DecodeState {
  XML_Parser Parser = nullptr;
  SitemapDocument Doc;
  int Depth = 0;       ///< of the element being read; the root is 1
  int Entry = 0;       ///< 1: inside a `sitemap` child of the root, 2: a `url` child
  bool InLoc = false;  ///< inside a `loc` child of that entry
  std::string Loc;     ///< character data of the current `loc`
  std::optional<std::string> EntryLoc;  ///< the entry's location; a later `loc` replaces it
  bool BadEncoding = false;
};

void XMLCALL onXmlDecl(void* user, const XML_Char*, const XML_Char* encoding, int) {
  auto* s = static_cast<DecodeState*>(user);
  if (encoding != nullptr && platform::AsciiLower(encoding) != "utf-8") {
    s->BadEncoding = true;
    XML_StopParser(s->Parser, XML_FALSE);
  }
}

void XMLCALL onStart(void* user, const XML_Char* name, const XML_Char**) {
  auto* s = static_cast<DecodeState*>(user);
  ++s->Depth;
  std::string_view local = localName(name);
  if (s->Depth == 2) {
    s->Entry = local == "sitemap" ? 1 : local == "url" ? 2 : 0;
    s->EntryLoc.reset();
  } else if (s->Depth == 3 && s->Entry != 0 && local == "loc") {
    s->InLoc = true;
    s->Loc.clear();
  }
}

void XMLCALL onEnd(void* user, const XML_Char*) {
  auto* s = static_cast<DecodeState*>(user);
  if (s->Depth == 3 && s->InLoc) {
    s->InLoc = false;
    s->EntryLoc = std::move(s->Loc);
  } else if (s->Depth == 2 && s->Entry != 0) {
    auto& list = s->Entry == 1 ? s->Doc.Sitemaps : s->Doc.URLs;
    list.push_back(s->EntryLoc ? std::move(*s->EntryLoc) : std::string());
    s->Entry = 0;
  }
  --s->Depth;
}

void XMLCALL onText(void* user, const XML_Char* text, int len) {
  auto* s = static_cast<DecodeState*>(user);
  // Text of elements nested inside `loc` is not the location.
  if (s->InLoc && s->Depth == 3) s->Loc.append(text, static_cast<size_t>(len));
}

/// The locations the fallback pattern finds in a body that is no usable sitemap.
std::vector<std::string> fallbackLocations(std::string_view body) {
  static const RE2 pattern(R"(<loc>\s*(https?://[^<\s]+)\s*</loc>)", ByteOptions());
  re2::StringPiece input(body.data(), body.size());
  re2::StringPiece loc;
  std::vector<std::string> out;
  while (RE2::FindAndConsume(&input, pattern, &loc)) {
    out.emplace_back(TrimSpace(std::string_view(loc.data(), loc.size())));
  }
  return out;
}

/// One fetched sitemap: its nested sitemaps and its page locations.
Result<SitemapDocument> fetchSitemap(const std::string& url) {
  auto got = Client().Get(url);
  if (!got) return std::unexpected(got.error());
  if (got->Status != 200) return Fail("status code " + std::to_string(got->Status));
  std::optional<SitemapDocument> doc = DecodeSitemap(got->Body);
  if (!doc || (doc->Sitemaps.empty() && doc->URLs.empty())) {
    return SitemapDocument{{}, fallbackLocations(got->Body)};
  }
  return std::move(*doc);
}

void appendPages(std::vector<std::string>& locs, std::vector<std::string>& out) {
  out.reserve(out.size() + locs.size());
  for (auto& loc : locs) {
    if (loc.empty()) continue;
    std::string_view trimmed = TrimSpace(loc);
    if (trimmed.size() == loc.size()) {
      out.push_back(std::move(loc));
    } else {
      out.emplace_back(trimmed);
    }
  }
}

}  // namespace

std::optional<SitemapDocument> DecodeSitemap(std::string_view xml) {
  if (xml.size() >= 2 &&
      ((xml[0] == '\xFE' && xml[1] == '\xFF') || (xml[0] == '\xFF' && xml[1] == '\xFE'))) {
    return std::nullopt;
  }
  DecodeState state;
  // The document is read as UTF-8 whatever it declares; a declaration of anything else is
  // caught by OnXmlDecl.
  state.Parser = XML_ParserCreateNS("UTF-8", kNamespaceSeparator);
  if (state.Parser == nullptr) return std::nullopt;
  XML_SetUserData(state.Parser, &state);
  XML_SetXmlDeclHandler(state.Parser, &onXmlDecl);
  XML_SetElementHandler(state.Parser, &onStart, &onEnd);
  XML_SetCharacterDataHandler(state.Parser, &onText);

  // Fed in slices through expat's own buffer: handing it the whole body at once would make
  // it copy the body in one piece, doubling the memory a large sitemap takes.
  constexpr size_t kSlice = 256 * 1024;
  bool ok = true;
  size_t pos = 0;
  do {
    size_t n = std::min(kSlice, xml.size() - pos);
    void* buf = XML_GetBuffer(state.Parser, static_cast<int>(n));
    if (buf == nullptr) {
      ok = false;
      break;
    }
    std::memcpy(buf, xml.data() + pos, n);
    pos += n;
    ok = XML_ParseBuffer(state.Parser, static_cast<int>(n), pos == xml.size() ? 1 : 0) ==
         XML_STATUS_OK;
  } while (ok && pos < xml.size());
  XML_ParserFree(state.Parser);
  if (!ok || state.BadEncoding) return std::nullopt;
  return std::move(state.Doc);
}

Result<std::vector<std::string>> ParseSitemapURL(const std::string& url) {
  auto top = fetchSitemap(url);
  if (!top) return std::unexpected(top.error());

  // Depth-first over nested sitemaps without recursion, so a deep chain of indexes cannot
  // exhaust the stack. Each frame collects the pages of its finished children, then its own.
  struct Frame {
    SitemapDocument Doc;
    size_t Next = 0;
    std::vector<std::string> Pages;
  };
  std::unordered_set<std::string> reached{url};
  std::vector<Frame> stack;
  stack.push_back(Frame{std::move(*top), 0, {}});
  for (;;) {
    Frame& f = stack.back();
    if (f.Next < f.Doc.Sitemaps.size()) {
      std::string loc(TrimSpace(f.Doc.Sitemaps[f.Next++]));
      if (!reached.insert(loc).second) continue;
      auto child = fetchSitemap(loc);
      if (!child) continue;  // a nested sitemap that fails is left out silently
      stack.push_back(Frame{std::move(*child), 0, {}});
      continue;
    }
    appendPages(f.Doc.URLs, f.Pages);
    std::vector<std::string> done = std::move(f.Pages);
    stack.pop_back();
    if (stack.empty()) return done;
    auto& parent = stack.back().Pages;
    if (parent.empty()) {
      parent = std::move(done);
    } else {
      parent.insert(parent.end(), std::make_move_iterator(done.begin()),
                    std::make_move_iterator(done.end()));
    }
  }
}

std::vector<std::string> NormalizeURLs(std::vector<std::string> urls, const std::string& baseURL) {
  bool allInNormalForm = false;
  return NormalizeURLs(std::move(urls), baseURL, allInNormalForm);
}

std::vector<std::string> NormalizeURLs(std::vector<std::string> urls, const std::string& baseURL,
                                       bool& allInNormalForm) {
  allInNormalForm = true;
  std::vector<std::string> out;
  // AddressKey forms: two sitemaps of one site may write its home page "https://b" and
  // "https://b/", and one page audited twice would count twice in every average. Most
  // addresses are their own key: the set then views the address kept in `out` (reserved once,
  // so its elements stay in place) and only the other keys are stored, in `otherKeys`.
  std::unordered_set<std::string_view> seen;
  std::deque<std::string> otherKeys;
  out.reserve(urls.size());
  seen.reserve(urls.size());
  for (auto& u : urls) {
    if (u.empty() || u.starts_with("#")) continue;
    if (!u.starts_with("http://") && !u.starts_with("https://")) u.insert(0, baseURL);
    const std::string& kept = out.emplace_back(std::move(u));
    std::string_view key = kept;
    bool stored = false;
    if (!IsOwnAddressKey(kept)) {
      allInNormalForm = false;
      std::string other = AddressKey(kept);
      if (other != kept) {
        key = otherKeys.emplace_back(std::move(other));
        stored = true;
      }
    }
    if (seen.insert(key).second) continue;
    out.pop_back();
    if (stored) otherKeys.pop_back();
  }
  return out;
}

std::vector<std::string> OnMovedHost(std::vector<std::string> urls, const SiteStart& start) {
  auto to = SplitOrigin(start.MovedBase);
  if (!to) return urls;
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  out.reserve(urls.size());
  for (auto& u : urls) {
    if (HostOf(u) == start.Host) {
      if (auto from = SplitOrigin(u)) u = to->Origin + from->Rest;
    }
    if (seen.insert(AddressKey(u)).second) out.push_back(std::move(u));
  }
  return out;
}

Result<SitemapDiscovery> DiscoverSitemap(const std::string& baseURL) {
  return DiscoverSitemap(baseURL, SiteStart{});
}

Result<SitemapDiscovery> DiscoverSitemap(const std::string& baseURL, const SiteStart& start) {
  return DiscoverSitemap(baseURL, start, {});
}

Result<SitemapDiscovery> DiscoverSitemap(const std::string& baseURL, const SiteStart& start,
                                         const std::vector<std::string>& listed) {
  // The candidates stay under the start address: a host that moved redirects them too.
  const bool moved = start.URL == baseURL && !start.MovedBase.empty();
  const std::string& glue = moved ? start.MovedBase : baseURL;
  std::vector<std::string> fromListed;
  for (const auto& loc : listed) {
    auto found = ParseSitemapURL(std::string(TrimSpace(loc)));
    if (!found) continue;
    fromListed.insert(fromListed.end(), std::make_move_iterator(found->begin()),
                      std::make_move_iterator(found->end()));
  }
  if (!fromListed.empty()) {
    bool encoded = false;
    std::vector<std::string> urls = NormalizeURLs(std::move(fromListed), glue, encoded);
    // Renamed addresses were not looked at in their new form.
    if (moved) urls = OnMovedHost(std::move(urls), start);
    return SitemapDiscovery{std::move(urls), "sitemap", encoded && !moved};
  }
  for (const char* candidate :
       {"/sitemap.xml", "/sitemap_index.xml", "/sitemap-index.xml", "/sitemaps/sitemap.xml"}) {
    auto found = ParseSitemapURL(baseURL + candidate);
    if (!found || found->empty()) continue;
    bool encoded = false;
    std::vector<std::string> urls = NormalizeURLs(std::move(*found), glue, encoded);
    if (moved) urls = OnMovedHost(std::move(urls), start);
    return SitemapDiscovery{std::move(urls), "sitemap", encoded && !moved};
  }
  return Fail("no usable sitemap found");
}

}  // namespace kwa::discovery
