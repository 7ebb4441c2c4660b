#include "discovery/page_selection.h"

#include <gtest/gtest.h>

namespace kwa::discovery {
namespace {

TEST(PageSelection, NamesEachDifferenceAndIgnoresTheOrderOfExpressions) {
  PageSelection base{"discovery", {"/a", "/b"}, {}, false, 0};
  struct Case {
    void (*change)(PageSelection&);
    const char* says;
  } cases[] = {
      {[](PageSelection&) {}, ""},
      {[](PageSelection& s) {
         s.Include = {"/b", "/a", "/a"};
       },
       ""},
      {[](PageSelection& s) { s.Max = -3; }, ""},  // below 1 is no cap, as 0
      {[](PageSelection& s) { s.Source = "list"; }, "the page source (list, not discovery)"},
      {[](PageSelection& s) { s.Include = {"/a"}; }, "--include"},
      {[](PageSelection& s) { s.Exclude = {"/x"}; }, "--exclude"},
      {[](PageSelection& s) { s.Robots = true; }, "--robots"},
      {[](PageSelection& s) { s.Max = 10, s.Robots = true; }, "--robots, --max"},
  };
  for (const auto& c : cases) {
    PageSelection other = base;
    c.change(other);
    EXPECT_EQ(other.Difference(base), c.says);
    EXPECT_EQ(other.SameAs(base), std::string(c.says).empty()) << c.says;
  }
}

TEST(PageSelection, JsonRoundTripsAndAnythingElseIsNotKnown) {
  PageSelection s{"list", {"^https://a/"}, {"\\.pdf$"}, true, 12};
  auto back = PageSelectionFrom(PageSelectionJson(s));
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->SameAs(s));
  EXPECT_EQ(back->Max, 12);
  for (const char* text :
       {"null", "[]", R"({"source":"discovery"})",
        R"({"source":"elsewhere","include":[],"exclude":[],"robots":false,"max":0})",
        R"({"source":"list","include":[1],"exclude":[],"robots":false,"max":0})",
        R"({"source":"list","include":[],"exclude":[],"robots":"yes","max":0})"}) {
    EXPECT_FALSE(PageSelectionFrom(nlohmann::json::parse(text))) << text;
  }
}

}  // namespace
}  // namespace kwa::discovery
