#include "audit/container.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "scoped_env.h"
#include "test_support.h"

namespace kwa::audit {
namespace {

using kwa::testing::FakeBin;
using kwa::testing::ScopedEnv;
using kwa::testing::ScratchDir;
using kwa::testing::Slurp;

TEST(ContainerName, IsOursAndApartFromEveryOtherScan) {
  const std::string a = ContainerName("zap");
  const std::string b = ContainerName("zap");
  EXPECT_THAT(a, ::testing::MatchesRegex("kwa-zap-" + std::to_string(::getpid()) + "-[0-9a-f]{8}"));
  EXPECT_NE(a, b);
  // Docker accepts [a-zA-Z0-9][a-zA-Z0-9_.-]* as a container name.
  EXPECT_THAT(ContainerName("siteone"), ::testing::MatchesRegex("kwa-siteone-[0-9]+-[0-9a-f]{8}"));
}

TEST(ScanContainer, StopRemovesTheContainerByItsNameAndOnlyThen) {
  ScratchDir scratch;
  FakeBin bin(scratch);
  const std::string log = scratch.Path() + "/log";
  bin.AddScript("docker", "echo \"$*\" >> '" + log + "'");
  ScopedEnv path("PATH", bin.Path());
  std::string name;
  {
    ScanContainer container(bin.Path() + "/docker", "zap");
    name = container.Name();
    EXPECT_TRUE(name.starts_with("kwa-zap-")) << name;
    EXPECT_EQ(Slurp(log), "") << "nothing runs before it is asked";
    container.Stop();
    EXPECT_EQ(Slurp(log), "rm -f " + name + "\n");
  }
  // Without an interrupt the end of the object leaves the (ended) container alone.
  EXPECT_EQ(Slurp(log), "rm -f " + name + "\n");
}

}  // namespace
}  // namespace kwa::audit
