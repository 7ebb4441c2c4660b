// PLACEHOLDER until the extended runners land.
#include "audit/observatory.h"
namespace kwa::audit {
ObservatoryResult RunObservatory(const std::string&, const config::Config&,
                                 const ObservatoryTiming&) {
  return {"N/A", "N/A", "not built yet"};
}
}  // namespace kwa::audit
