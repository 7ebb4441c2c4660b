#pragma once
/// The address of a resource as findings name it: one file is one item on every page, however
/// each page asks for it.

#include <string>
#include <string_view>

namespace kwa::audit {

/// `url` without its fragment and without the query parameters that only bust caches:
///  - a parameter whose name is one of v, ver, version, rev, _, cb, t, ts, hash, build (ASCII
///    case ignored), with or without a value;
///  - a query that is a single token with no "=" ("app.js?1234", "app.js?abc123").
/// Every other parameter stays, in its order and as written ("?id=3&v=2" gives "?id=3"); a
/// query left empty goes with its "?". A "data:" address is no resource location and is
/// returned as it is.
std::string ResourceAddress(std::string_view url);

}  // namespace kwa::audit
