// PLACEHOLDER until the extended runners land.
#include "audit/zap.h"
namespace kwa::audit {
ZAPResult RunZAP(const std::string&, const config::Config&) {
  return {{}, "not built yet"};
}
}  // namespace kwa::audit
