#pragma once
/// Sitemap discovery: the well-known sitemap locations of a site, sitemap indexes followed
/// into the sitemaps they list, and a plain pattern search for documents that are not
/// sitemaps in the strict sense.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/fetch.h"
#include "platform/error.h"

namespace kwa::discovery {

struct SitemapDiscovery {
  std::vector<std::string> URLs;  ///< absolute, each once, in sitemap order
  std::string Label;              ///< "sitemap"
  /// Every address is in the normal form of its key, which holds no byte that needs
  /// percent-encoding: the run need not look at the list again to encode it.
  bool Encoded = false;
};

/// Tries "/sitemap.xml", "/sitemap_index.xml", "/sitemap-index.xml" and
/// "/sitemaps/sitemap.xml" under `baseURL`; the first that yields a location wins. Fails
/// with "no usable sitemap found".
Result<SitemapDiscovery> DiscoverSitemap(const std::string& baseURL);

/// The same for a site whose start was resolved (ResolveStart of `baseURL`). Entries on
/// every host are kept as before. When the whole host moved to another one (its movedBase),
/// entries without a scheme go on the moved base and entries on the start host are renamed
/// to the landed host, so each page is listed once, under the name it is served by.
Result<SitemapDiscovery> DiscoverSitemap(const std::string& baseURL, const SiteStart& start);

/// The same reading first the sitemaps a robots.txt lists (`listed`, absolute addresses):
/// their pages together, in the order listed. Only when they yield no page are the
/// well-known locations tried.
Result<SitemapDiscovery> DiscoverSitemap(const std::string& baseURL, const SiteStart& start,
                                         const std::vector<std::string>& listed);

/// Renames the URLs on `start`'s host to the scheme and authority of its moved base and
/// keeps each text once; the list as given when the host did not move.
std::vector<std::string> OnMovedHost(std::vector<std::string> urls, const SiteStart& start);

/// The page locations of the sitemap at `url` and of the sitemaps it lists (theirs first),
/// untrimmed of duplicates. Fails only when `url` itself cannot be fetched with status 200.
/// A sitemap reached a second time is not fetched again, so cycles end.
Result<std::vector<std::string>> ParseSitemapURL(const std::string& url);

/// Drops empty and "#" entries, puts `baseURL` before entries without "http://" or
/// "https://", and keeps each text once.
std::vector<std::string> NormalizeURLs(std::vector<std::string> urls, const std::string& baseURL);
/// The same, telling in `allInNormalForm` whether every address kept is written in the normal
/// form of its key (and so needs no percent-encoding): the check the key needs anyway.
std::vector<std::string> NormalizeURLs(std::vector<std::string> urls, const std::string& baseURL,
                                       bool& allInNormalForm);

/// A sitemap document: the `loc` of every `sitemap` and every `url` child of the root,
/// matched by local name in any namespace, untrimmed.
struct SitemapDocument {
  std::vector<std::string> Sitemaps;
  std::vector<std::string> URLs;
};

/// Strict XML: a document that is not well-formed, that declares an encoding other than
/// UTF-8 or that starts with a UTF-16 byte-order mark gives nothing.
std::optional<SitemapDocument> DecodeSitemap(std::string_view xml);

}  // namespace kwa::discovery
