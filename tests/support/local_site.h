#pragma once
/// A TestServer for tests that fetch through the long-lived discovery client: on the way
/// out it first closes the client's kept-alive connections, which the server would
/// otherwise wait on for seconds before it stops.

#include "discovery/fetch.h"
#include "http_server.h"

namespace kwa::testing {

class LocalSite : public TestServer {
 public:
  ~LocalSite() { discovery::Client().CloseIdleConnections(); }
};

}  // namespace kwa::testing
