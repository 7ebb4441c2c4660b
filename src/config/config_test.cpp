#include "config/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "platform/files.h"
#include "scoped_env.h"
#include "test_support.h"

namespace kwa::config {
namespace {

TEST(SetupDirs, CreatesTheSiteFolderAndReusesAnExistingOne) {
  testing::ScratchDir scratch;
  auto dir = SetupDirs(scratch.Path(), "127.0.0.1:8080", "20261215_101500");
  ASSERT_TRUE(dir.has_value());
  EXPECT_EQ(*dir, scratch.Path() + "/lighthouse-reports/127.0.0.1:8080_20261215_101500");
  struct stat st {};
  ASSERT_EQ(::stat(dir->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  scratch.Write("lighthouse-reports/127.0.0.1:8080_20261215_101500/keep.txt", "x");
  auto again = SetupDirs(scratch.Path(), "127.0.0.1:8080", "20261215_101500");
  ASSERT_TRUE(again.has_value());
  EXPECT_TRUE(platform::Exists(*again + "/keep.txt"));
}

TEST(SetupDirs, EmptyBaseGivesARelativePathAndFailuresCarryTheCause) {
  testing::ScratchDir scratch;
  auto old = std::filesystem::current_path();
  std::filesystem::current_path(scratch.Path());
  auto rel = SetupDirs("", "a.b", "20260101_000000");
  std::filesystem::current_path(old);
  ASSERT_TRUE(rel.has_value());
  EXPECT_EQ(*rel, "lighthouse-reports/a.b_20260101_000000");

  scratch.Write("blocker", "a file where a folder must go");
  auto refused = SetupDirs(scratch.Path() + "/blocker", "a.b", "20260101_000000");
  ASSERT_FALSE(refused.has_value());
  EXPECT_FALSE(refused.error().Message.empty());
}

TEST(Logo, MediaTypeFollowsTheLowerCasedExtension) {
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {
      {"logo.webp", "image/webp"},
      {"LOGO.JPG", "image/jpeg"},
      {"a/b.JpEg", "image/jpeg"},
      {"brand.svg", "image/svg+xml"},
      {"x.PNG", "image/png"},
      {"x.gif", "image/png"},
      {"noextension", "image/png"},
      {"dir.v2/logo", "image/png"},
      {"dir\\sub.d\\logo", "image/png"},
      {"dir\\logo.webp", "image/webp"},
  };
  for (const auto& c : cases) EXPECT_EQ(LogoMediaType(c.path), c.type) << c.path;
}

TEST(Logo, DataURIOrNothing) {
  testing::ScratchDir scratch;
  std::string logo = scratch.Write("logo.SVG", "<svg/>");
  EXPECT_EQ(LogoDataURI(logo), "data:image/svg+xml;base64,PHN2Zy8+");
  EXPECT_EQ(LogoDataURI(scratch.Path() + "/missing.webp"), "");
  EXPECT_EQ(LogoDataURI(""), "");
}

TEST(Probes, ChromeIsLookedUpInOrderOnPath) {
  testing::ScratchDir scratch;
  testing::FakeBin bin(scratch);
  testing::ScopedEnv path("PATH", bin.Path());
  EXPECT_EQ(FindChrome(), "");
  bin.AddScript("chromium", "exit 0");
  EXPECT_EQ(FindChrome(), bin.Path() + "/chromium");
  bin.AddScript("google-chrome", "exit 0");
  EXPECT_EQ(FindChrome(), bin.Path() + "/google-chrome");
}

TEST(Probes, LighthouseVersionIsTheOutputUnchangedOrAQuestionMark) {
  testing::ScratchDir scratch;
  testing::FakeBin bin(scratch);
  testing::ScopedEnv path("PATH", bin.Path());
  EXPECT_EQ(GetLighthouseVersion(), "?");
  bin.AddScript("lighthouse", "echo 12.8.2");
  EXPECT_EQ(GetLighthouseVersion(), "12.8.2\n");
  bin.AddScript("lighthouse", "echo 12.8.2; exit 1");
  EXPECT_EQ(GetLighthouseVersion(), "?");
}

TEST(Devices, ListsAreReadInTheirOrderAndBadListsSayWhy) {
  using D = std::vector<Device>;
  EXPECT_EQ(*ParseDevices("mobile"), (D{Device::Mobile}));
  EXPECT_EQ(*ParseDevices("desktop"), (D{Device::Desktop}));
  EXPECT_EQ(*ParseDevices("mobile,desktop"), (D{Device::Mobile, Device::Desktop}));
  EXPECT_EQ(*ParseDevices("desktop, mobile"), (D{Device::Desktop, Device::Mobile}));
  struct Bad {
    const char* List;
    const char* Says;
  };
  for (const Bad& c : {Bad{"", "no device given"}, Bad{" ", "no device given"},
                       Bad{"tablet", "\"tablet\" is not mobile or desktop"},
                       Bad{"mobile,", "\"\" is not mobile or desktop"},
                       Bad{"mobile,mobile", "mobile is named twice"}}) {
    auto r = ParseDevices(c.List);
    ASSERT_FALSE(r) << c.List;
    EXPECT_NE(r.error().Message.find(c.Says), std::string::npos) << r.error().Message;
  }
  Config cfg;
  cfg.Preset = "desktop,mobile";
  EXPECT_EQ(DevicesOf(cfg), (D{Device::Desktop, Device::Mobile}));
  cfg.Preset = "watch";
  EXPECT_EQ(DevicesOf(cfg), (D{Device::Mobile}));
}

}  // namespace
}  // namespace kwa::config
