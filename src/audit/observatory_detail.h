#pragma once
/// The answer readers of the Observatory client, reachable without a service: the unit tests
/// and the fuzz targets feed them answers of every shape.

#include "audit/json_fields.h"
#include "audit/types.h"

namespace kwa::audit::detail {

/// Grade and score of a finished scan; both API versions name them alike.
ObservatoryResult Finished(const json::Json& answer);

/// The v2 answer: the result itself, or the service's refusal ("error", "message").
ObservatoryResult FromScan(const json::Json& answer);

}  // namespace kwa::audit::detail
