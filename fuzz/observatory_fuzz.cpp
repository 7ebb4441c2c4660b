/// The Observatory service's answer: any bytes, read for the grade and the score.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "audit/observatory_detail.h"

namespace {

void CheckScore(const kwa::audit::ObservatoryResult& r) {
  // A score is "N/A" or a whole number the service could give.
  if (r.Score != kwa::audit::kNA && r.Score.size() > 4) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto answer =
      kwa::audit::json::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!answer || !answer->is_object()) return 0;
  CheckScore(kwa::audit::detail::FromScan(*answer));
  CheckScore(kwa::audit::detail::Finished(*answer));
  return 0;
}
