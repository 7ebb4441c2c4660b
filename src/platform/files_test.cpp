#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace kwa::platform {
namespace {

TEST(TempFiles, FileIsExclusiveUniqueAndRemovedWithItsOwner) {
  std::string first_path;
  {
    auto a = TempFile::Create("kwa_files_", ".html");
    auto b = TempFile::Create("kwa_files_", ".html");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->Path(), b->Path());
    EXPECT_TRUE(a->Path().starts_with(TempDirectory() + "/kwa_files_"));
    EXPECT_TRUE(a->Path().ends_with(".html"));
    struct stat st {};
    ASSERT_EQ(::stat(a->Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    first_path = a->Path();
    TempFile moved = std::move(*a);
    EXPECT_EQ(moved.Path(), first_path);
  }
  EXPECT_FALSE(Exists(first_path));
}

TEST(TempFiles, PrivateFileHoldsTheContentForOurUserAloneAndGoes) {
  std::string path;
  {
    auto f = PrivateTempFile("kwa_private_", ".json", "{\"a\":1}");
    ASSERT_TRUE(f) << f.error().Message;
    path = f->Path();
    EXPECT_EQ(f->FD(), -1);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(*ReadFile(path), "{\"a\":1}");
  }
  EXPECT_FALSE(Exists(path));
}

TEST(TempFiles, FolderIsRemovedWithItsContent) {
  std::string path;
  {
    auto d = TempDir::Create("kwa_dir_");
    ASSERT_TRUE(d.has_value());
    path = d->Path();
    std::filesystem::create_directories(path + "/a/b");
    ASSERT_TRUE(WriteFile(path + "/a/b/c.txt", "x").has_value());
  }
  EXPECT_FALSE(Exists(path));
}

TEST(Files, JoinPath) {
  struct Case {
    std::vector<std::string> parts;
    std::string joined;
  } cases[] = {
      {{"/w", "lighthouse-reports", "a_1"}, "/w/lighthouse-reports/a_1"},
      {{"", "lighthouse-reports", "a_1"}, "lighthouse-reports/a_1"},
      {{"/w/", "", "x.html"}, "/w/x.html"},
      {{"/w//r", "./x"}, "/w/r/x"},
      {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(JoinPath(c.parts), c.joined);
}

TEST(Files, AbsolutePathTakesRelativeOnesFromTheWorkingDirectory) {
  const std::string cwd = std::filesystem::current_path().string();
  struct Case {
    std::string path;
    std::string absolute;
  } cases[] = {
      {"lighthouse-reports/a_1/", cwd + "/lighthouse-reports/a_1"},
      {"./x/../y", cwd + "/y"},
      {"/w//r/./", "/w/r"},
      {"/", "/"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(AbsolutePath(c.path), c.absolute) << c.path;
}

TEST(Files, WalkIsDepthFirstInLexicalOrder) {
  auto d = TempDir::Create("kwa_walk_");
  ASSERT_TRUE(d.has_value());
  for (const char* f : {"b/z.json", "b/a/y.json", "a.json", "c.json"}) {
    std::filesystem::path p = d->Path() + "/" + f;
    std::filesystem::create_directories(p.parent_path());
    ASSERT_TRUE(WriteFile(p.string(), "{}").has_value());
  }
  std::vector<std::string> rel;
  for (const auto& f : WalkFiles(d->Path())) rel.push_back(f.substr(d->Path().size() + 1));
  EXPECT_EQ(rel, (std::vector<std::string>{"a.json", "b/a/y.json", "b/z.json", "c.json"}));
  EXPECT_TRUE(WalkFiles(d->Path() + "/missing").empty());
}

TEST(Files, ReadAndWriteReportTheCause) {
  auto missing = ReadFile("/nonexistent-kwa/file");
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().Message.find("No such file"), std::string::npos);
  auto refused = WriteFile("/nonexistent-kwa/file", "x");
  ASSERT_FALSE(refused.has_value());
}

TEST(Files, AtomicWriteReplacesWholeAndLeavesNoTemporaryBehind) {
  auto dir = TempDir::Create("kwa_atomic_");
  ASSERT_TRUE(dir);
  const std::string path = dir->Path() + "/results.json";
  ASSERT_TRUE(WriteFileAtomic(path, "old"));
  ASSERT_TRUE(WriteFileAtomic(path, "new, longer content", 0600));
  EXPECT_EQ(ReadFile(path).value_or(""), "new, longer content");
  EXPECT_EQ(WalkFiles(dir->Path()), std::vector<std::string>{path});
  // A folder in the way of the rename: the old entry stays and the temporary file goes.
  const std::string blocked = dir->Path() + "/blocked";
  ASSERT_EQ(::mkdir((blocked).c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((blocked + "/inside").c_str(), 0700), 0);
  auto r = WriteFileAtomic(blocked, "x");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().Message.find("rename"), std::string::npos) << r.error().Message;
  EXPECT_EQ(WalkFiles(dir->Path()), std::vector<std::string>{path});
}

}  // namespace
}  // namespace kwa::platform
