#include "config/dependencies.h"

#include <gtest/gtest.h>

#include <map>

#include "scoped_env.h"
#include "test_support.h"

namespace kwa::config {
namespace {

using kwa::testing::FakeBin;
using kwa::testing::ScopedEnv;
using kwa::testing::ScratchDir;

TEST(ToolVersions, EachToolAnswersOrIsBoundedAndMissingOnesSaySo) {
  ScratchDir scratch;
  FakeBin bin(scratch);
  bin.LinkReal("sleep");
  bin.AddScript("lighthouse", "[ \"$1\" = --version ] && printf '\\n  12.8.2  \\n'");
  bin.AddScript("pa11y", "exec sleep 30");  // never answers
  bin.AddScript("pdfunite", "[ \"$1\" = -v ] && echo 'pdfunite version 22.02.0' >&2");
  bin.AddScript("docker", "echo 'usage' >&2; exit 2");
  bin.AddScript("wget", "exit 0");
  ScopedEnv path("PATH", bin.Path());

  auto tools = ToolVersions(std::chrono::milliseconds(300));
  std::map<std::string, ToolVersion> by;
  std::vector<std::string> names;
  for (const auto& t : tools) {
    names.push_back(t.Name);
    by[t.Name] = t;
  }
  for (const char* expected : {"lighthouse", "chromium", "axe", "pa11y", "sitespeed.io", "wget",
                               "docker", "siteone-crawler"}) {
    EXPECT_TRUE(by.contains(expected)) << expected;
  }
  EXPECT_EQ(names.size(), by.size()) << "a tool listed twice";

  EXPECT_EQ(by["lighthouse"].Version, "12.8.2");
  EXPECT_EQ(by["lighthouse"].Path, bin.Path() + "/lighthouse");
  EXPECT_EQ(by["pdfunite"].Version, "pdfunite version 22.02.0");
  EXPECT_EQ(by["pa11y"].Version, "version unknown (no answer within 300 ms)");
  EXPECT_EQ(by["docker"].Version, "version unknown (exit status 2)");
  EXPECT_EQ(by["wget"].Version, "version unknown (no output)");
  EXPECT_EQ(by["axe"].Version, "not found");
  EXPECT_EQ(by["axe"].Path, "");
  EXPECT_EQ(by["siteone-crawler"].Version, "not found");
}

}  // namespace
}  // namespace kwa::config
