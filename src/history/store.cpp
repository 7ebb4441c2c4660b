#include "history/store.h"

namespace kwa::history {

std::string_view RunKindName(RunKind kind) {
  switch (kind) {
    case RunKind::Run:
      return "run";
    case RunKind::Resumed:
      return "resumed";
    case RunKind::Merged:
      return "merged";
    case RunKind::Slice:
      return "slice";
  }
  return "run";
}

Result<Store> Store::Open(std::string_view address, const platform::OpenOptions& options) {
  auto parsed = platform::ParseDatabaseAddress(address);
  if (!parsed) return std::unexpected(parsed.error());
  auto db = platform::OpenDatabase(*parsed, options);
  if (!db) return std::unexpected(db.error());
  return Store(std::move(*db), parsed->Shown);
}

}  // namespace kwa::history
