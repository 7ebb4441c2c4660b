#include "pipeline/flow_pass.h"

#include <gtest/gtest.h>

namespace kwa::pipeline {
namespace {

audit::FlowRecording flowAt(const std::string& url, const std::string& path) {
  audit::FlowRecording rec;
  rec.Path = path;
  rec.FirstURL = url;
  return rec;
}

// A flow goes with the site of its first navigation's host: "www.", the case of the host and
// the path do not matter, the port does (another port is another site).
TEST(FlowsOfSite, TheSiteOfTheFirstNavigationsHost) {
  const std::vector<audit::FlowRecording> flows = {
      flowAt("https://www.Example.org/shop", "a.json"),
      flowAt("https://example.org:8443/", "b.json"),
      flowAt("https://other.test/", "c.json"),
      flowAt("http://example.org/search?q=x", "d.json"),
  };
  auto names = [](const std::vector<audit::FlowRecording>& got) {
    std::vector<std::string> out;
    for (const auto& f : got) out.push_back(f.Path);
    return out;
  };
  EXPECT_EQ(names(FlowsOfSite(flows, "example.org")),
            (std::vector<std::string>{"a.json", "d.json"}));
  EXPECT_EQ(names(FlowsOfSite(flows, "example.org:8443")), std::vector<std::string>{"b.json"});
  EXPECT_TRUE(FlowsOfSite(flows, "shop.example.org").empty());
  EXPECT_TRUE(FlowsOfSite(flows, "").empty());
}

TEST(CheckFlowSites, AFlowOnNoGivenSiteIsRefusedNamingItsFile) {
  const std::vector<audit::FlowRecording> flows = {flowAt("https://example.org/", "a.json"),
                                                   flowAt("https://other.test/x", "dir/c.json")};
  EXPECT_TRUE(CheckFlowSites(
                  flows, std::vector<std::string>{"https://www.example.org/", "https://other.test"})
                  .has_value());
  auto refused = CheckFlowSites(flows, std::vector<std::string>{"https://example.org"});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().Message,
            "flow dir/c.json: its first navigation (https://other.test/x) is on none of the "
            "sites given: a flow runs with the site of its host");
  EXPECT_TRUE(CheckFlowSites({}, std::vector<std::string>{}).has_value());
}

}  // namespace
}  // namespace kwa::pipeline
