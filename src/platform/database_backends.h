#pragma once
/// The two connections behind platform::OpenDatabase, each in its own file.

#include <memory>
#include <string>

#include "platform/database.h"

namespace kwa::platform {

/// `path` is the file; `shown` names it in errors.
Result<std::unique_ptr<Database>> OpenSQLite(const std::string& path, const OpenOptions& options);

/// `uri` is libpq's connection address; `shown` is the same with its password masked, the only
/// form an error may name.
Result<std::unique_ptr<Database>> OpenPostgreSQL(const std::string& uri, const std::string& shown,
                                                 const OpenOptions& options);

}  // namespace kwa::platform
