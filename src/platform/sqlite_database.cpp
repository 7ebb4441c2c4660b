#include "platform/database_backends.h"

namespace kwa::platform {

Result<std::unique_ptr<Database>> OpenSQLite(const std::string& path, const OpenOptions&) {
  return Fail("SQLite is not built in yet: " + path);
}

}  // namespace kwa::platform
