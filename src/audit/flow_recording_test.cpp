#include "audit/flow_recording.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "test_support.h"

namespace kwa::audit {
namespace {

TEST(ParseRecording, ReadsTitleStepsAndTheFirstAddress) {
  auto rec = ParseRecording(kwa::testing::ReadFixture("flows/recording_shape.json"),
                            "/tmp/x/recording_shape.json");
  ASSERT_TRUE(rec.has_value()) << rec.error().Message;
  EXPECT_EQ(rec->Title, "Search the docs");
  EXPECT_EQ(rec->Name, "recording_shape.json");
  EXPECT_EQ(rec->FirstURL, "http://www.Example.org:8080/");
  ASSERT_EQ(rec->Steps.size(), 7u);
  EXPECT_EQ(rec->Steps[0].Type, "setViewport");
  EXPECT_FALSE(rec->Steps[0].Navigates);
  // A click with an asserted navigation loads a page; one without does not.
  EXPECT_TRUE(rec->Steps[2].Navigates);
  EXPECT_FALSE(rec->Steps[3].Navigates);
  EXPECT_TRUE(rec->Steps[5].Navigates);
  EXPECT_FALSE(rec->Text.empty());
}

// What is wrong is said with the file's name, so the run can be refused before any site.
TEST(ParseRecording, RefusesWhatCannotBeReplayed) {
  struct Case {
    const char* Text;
    const char* Says;
  } cases[] = {
      {"", "flow f.json: "},
      {"{\"steps\": [", "flow f.json: "},
      {"[]", "must be a recording"},
      {"{\"title\": 3, \"steps\": []}", "\"title\" must be a text"},
      {"{\"title\": \"t\"}", "has no \"steps\""},
      {"{\"steps\": {}}", "\"steps\" must be a list"},
      {"{\"steps\": []}", "\"steps\" is empty"},
      {"{\"steps\": [7]}", "step 1 must be an object"},
      {"{\"steps\": [{\"url\": \"http://a/\"}]}", "step 1 has no \"type\""},
      {"{\"steps\": [{\"type\": \"navigate\", \"url\": \"file:///etc/passwd\"}]}",
       "step 1 (navigate) needs an http(s) \"url\""},
      {"{\"steps\": [{\"type\": \"click\", \"selectors\": [[\"a\"]]}]}", "has no navigate step"},
      {"{\"steps\": [{\"type\": \"click\", \"assertedEvents\": [{\"type\": \"navigation\"}]},"
       " {\"type\": \"navigate\", \"url\": \"http://a.test/\"}]}",
       "loads a page before the first navigate step"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    auto rec = ParseRecording(c.Text, "f.json");
    ASSERT_FALSE(rec.has_value());
    EXPECT_NE(rec.error().Message.find("flow f.json: "), std::string::npos) << rec.error().Message;
    EXPECT_NE(rec.error().Message.find(c.Says), std::string::npos) << rec.error().Message;
  }
}

TEST(ParseRecording, ATitleMissingOrBlankIsTheFileName) {
  auto rec = ParseRecording(
      R"({"title": "  ", "steps": [{"type": "navigate", "url": "https://a.test/"}]})",
      "dir/checkout.json");
  ASSERT_TRUE(rec.has_value());
  EXPECT_EQ(rec->Title, "checkout.json");
}

TEST(ReadRecording, AFileThatCannotBeReadIsNamed) {
  auto rec = ReadRecording("/nonexistent/flow.json");
  ASSERT_FALSE(rec.has_value());
  EXPECT_NE(rec.error().Message.find("flow /nonexistent/flow.json: cannot be read"),
            std::string::npos)
      << rec.error().Message;
}

}  // namespace
}  // namespace kwa::audit
