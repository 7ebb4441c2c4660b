#include "junit_reader.h"

#include "platform/process.h"

namespace kwa::testing {
namespace {

constexpr const char* kReader = R"(
import json, sys
from junitparser import JUnitXml, TestSuite
xml = JUnitXml.fromfile(sys.argv[1])
suites = [xml] if isinstance(xml, TestSuite) else list(xml)
out = {"tests": xml.tests, "failures": xml.failures, "suites": []}
for s in suites:
    cases = []
    for c in s:
        cases.append({
            "classname": c.classname, "name": c.name,
            "passed": c.is_passed, "skipped": c.is_skipped,
            "results": [{"kind": r._tag, "message": r.message, "type": r.type, "text": r.text}
                        for r in c.result],
            "out": c.system_out})
    out["suites"].append({"name": s.name, "tests": s.tests, "failures": s.failures,
                          "errors": s.errors, "skipped": s.skipped, "cases": cases})
json.dump(out, sys.stdout)
)";

}  // namespace

Result<nlohmann::json> ReadJUnit(const std::string& path) {
  // Debian's interpreter by its full path: the package lives in Debian's dist-packages, which
  // another python3 earlier on PATH (pyenv, a virtualenv) would not see.
  platform::RunOptions opts;
  opts.Out.Capture = true;
  opts.Err.Capture = true;
  auto run = platform::Run("/usr/bin/python3", {"-c", kReader, path}, opts);
  if (!run) return Fail("cannot run /usr/bin/python3: " + run.error().Message);
  if (!run->Ok()) {
    return Fail("the JUnit reader refused " + path + " (" + run->Describe() + "): " + run->Err);
  }
  auto parsed = nlohmann::json::parse(run->Out, nullptr, false);
  if (parsed.is_discarded()) return Fail("the JUnit reader printed no JSON: " + run->Out);
  return parsed;
}

}  // namespace kwa::testing
