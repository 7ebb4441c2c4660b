#include "platform/database_backends.h"

namespace kwa::platform {

Result<std::unique_ptr<Database>> OpenPostgreSQL(const std::string&, const std::string& shown,
                                                 const OpenOptions&) {
  return Fail("PostgreSQL is not built in yet: " + shown);
}

}  // namespace kwa::platform
