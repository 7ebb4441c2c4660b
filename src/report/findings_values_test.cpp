#include "report/findings_values.h"

#include <gtest/gtest.h>

#include "findings_support.h"

namespace kwa::report {
namespace {

const tpl::Value& Field(const tpl::Value& v, std::string_view name) {
  static const tpl::Value kNone;
  const tpl::Record* r = v.get<tpl::Record>();
  const tpl::Value* f = r ? r->Find(name) : nullptr;
  return f ? *f : kNone;
}
size_t Size(const tpl::Value& v) {
  const tpl::List* l = v.get<tpl::List>();
  return l ? l->size() : 0;
}
int64_t Int(const tpl::Value& v) {
  const int64_t* i = v.get<int64_t>();
  return i ? *i : -999;
}

TEST(FixFirstValue, TheLimitCutsTheListAndCountsTheRest) {
  SiteReport report;
  report.Findings = kwa::testing::MakeFindings(12, 20);
  const tpl::Value top = FixFirstValue(report, 10);
  EXPECT_EQ(Size(Field(top, "Groups")), 10u);
  EXPECT_EQ(Int(Field(top, "Total")), 12);
  EXPECT_EQ(Int(Field(top, "More")), 2);
  const tpl::Value all = FixFirstValue(report, 12);
  EXPECT_EQ(Size(Field(all, "Groups")), 12u);
  EXPECT_EQ(Int(Field(all, "More")), 0);
  EXPECT_EQ(Int(Field((*Field(all, "Groups").get<tpl::List>())[11], "Rank")), 12);
}

const std::string* Text(const tpl::Value& v) {
  return v.get<std::string>();
}

TEST(FixFirstValue, TheDevicesShowOnlyOnARunOfSeveral) {
  using config::Device;
  SiteReport report;
  report.Findings = kwa::testing::MakeFindings(2, 5);
  report.Findings.Groups[0].Tools = {findings::Tool::Lighthouse, findings::Tool::Axe};
  report.Findings.Groups[0].Devices = {Device::Mobile};
  struct Case {
    std::vector<Device> run;
    std::string tools, devices, keys;
    size_t options;
  } cases[] = {
      {{Device::Mobile}, "Lighthouse, axe", "", "", 0},
      {{Device::Mobile, Device::Desktop},
       "Lighthouse (mobile only), axe",
       "mobile only",
       " mobile ",
       1},
  };
  for (const auto& c : cases) {
    report.Findings.Devices = c.run;
    const tpl::Value v = FixFirstValue(report, 2);
    const tpl::List& groups = *Field(v, "Groups").get<tpl::List>();
    ASSERT_NE(Text(Field(groups[0], "Tools")), nullptr);
    EXPECT_EQ(*Text(Field(groups[0], "Tools")), c.tools);
    EXPECT_EQ(*Text(Field(groups[0], "Devices")), c.devices);
    EXPECT_EQ(*Text(Field(groups[0], "DeviceKeys")), c.keys);
    EXPECT_EQ(*Text(Field(groups[1], "Tools")), "axe") << "a group of axe alone";
    EXPECT_EQ(*Text(Field(groups[1], "DeviceKeys")), c.run.size() > 1 ? " " : "");
    EXPECT_EQ(Size(Field(v, "DeviceOptions")), c.options) << "only devices some group shows";
  }
}

TEST(FixFirstValue, AGroupListsItsFirstPagesAndItemsAndLinksThoseThatAreRows) {
  SiteReport report;
  // The pages table holds pages 5 and 150 of the group, in that order.
  report.Pages.resize(2);
  report.Pages[0].URL = kwa::testing::GroupPage(150);
  report.Pages[1].URL = kwa::testing::GroupPage(5);
  std::vector<std::string> items;
  for (int i = 0; i < 60; ++i) items.push_back("item" + std::to_string(i));
  report.Findings.PagesAudited = 200;
  report.Findings.Groups = {kwa::testing::MakeGroup("Wide", 130, findings::Severity::Minor,
                                                    {findings::Tool::Lighthouse}, std::nullopt,
                                                    std::nullopt, items)};
  const tpl::Value v = FixFirstValue(report, 1);
  const tpl::Value& g = (*Field(v, "Groups").get<tpl::List>())[0];
  const tpl::List& pages = *Field(g, "PageLinks").get<tpl::List>();
  ASSERT_EQ(pages.size(), kListedGroupPages);
  EXPECT_EQ(Int(Field(g, "MorePages")), 30);
  EXPECT_EQ(Size(Field(g, "Items")), kListedGroupItems);
  EXPECT_EQ(Int(Field(g, "MoreItems")), 10);
  for (size_t i = 0; i < pages.size(); ++i) {
    const bool* linked = Field(pages[i], "Linked").get<bool>();
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(*linked, i == 5) << i;
  }
  EXPECT_EQ(Int(Field(pages[5], "Index")), 1) << "the page's place in the pages table";
  EXPECT_EQ(*Field(g, "PagesText").get<std::string>(), "130 of 200 pages");
}

}  // namespace
}  // namespace kwa::report
