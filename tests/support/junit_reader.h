#pragma once
/// Reads a JUnit XML report the way CI tools do, for tests of the files we write: with the
/// junitparser package (Debian's python3-junitparser, installed by scripts/setup.sh), a
/// reader CI test-report viewers are built on. A file it cannot parse is an error.

#include <nlohmann/json.hpp>

#include <string>

#include "platform/error.h"

namespace kwa::testing {

/// What the reader made of the file:
/// {"tests", "failures", "suites": [{"name", "tests", "failures", "errors", "skipped",
///   "cases": [{"classname", "name", "passed", "skipped",
///              "results": [{"kind": "failure"|"skipped"|"error", "message", "type", "text"}],
///              "out": system-out text or null}]}]}
Result<nlohmann::json> ReadJUnit(const std::string& path);

}  // namespace kwa::testing
