#include <gtest/gtest.h>

#include <map>

#include "history/store.h"
#include "scoped_env.h"

namespace kwa::history {
namespace {

Revision From(const std::map<std::string, std::string>& env) {
  return RevisionFromEnvironment([&](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  });
}

TEST(RevisionFromEnvironment, EachServiceNamesItsCommitAndBranch) {
  struct Case {
    const char* service;
    std::map<std::string, std::string> env;
    std::string commit, branch;
  };
  const Case cases[] = {
      {"GitHub push", {{"GITHUB_SHA", "a1"}, {"GITHUB_REF_NAME", "main"}}, "a1", "main"},
      {"GitHub pull request",
       {{"GITHUB_SHA", "a2"}, {"GITHUB_HEAD_REF", "feature"}, {"GITHUB_REF_NAME", "7/merge"}},
       "a2",
       "feature"},
      {"GitHub, empty head ref",
       {{"GITHUB_SHA", "a3"}, {"GITHUB_HEAD_REF", ""}, {"GITHUB_REF_NAME", "main"}},
       "a3",
       "main"},
      {"GitLab", {{"CI_COMMIT_SHA", "b1"}, {"CI_COMMIT_REF_NAME", "dev"}}, "b1", "dev"},
      {"Bitbucket", {{"BITBUCKET_COMMIT", "c1"}, {"BITBUCKET_BRANCH", "main"}}, "c1", "main"},
      {"Jenkins", {{"GIT_COMMIT", "d1"}, {"GIT_BRANCH", "origin/release"}}, "d1", "release"},
      {"CircleCI", {{"CIRCLE_SHA1", "e1"}, {"CIRCLE_BRANCH", "main"}}, "e1", "main"},
      {"Travis push", {{"TRAVIS_COMMIT", "f1"}, {"TRAVIS_BRANCH", "main"}}, "f1", "main"},
      {"Travis pull request",
       {{"TRAVIS_COMMIT", "f2"}, {"TRAVIS_PULL_REQUEST_BRANCH", "fix"}, {"TRAVIS_BRANCH", "main"}},
       "f2",
       "fix"},
      {"Buildkite", {{"BUILDKITE_COMMIT", "g1"}, {"BUILDKITE_BRANCH", "main"}}, "g1", "main"},
      {"Drone", {{"DRONE_COMMIT_SHA", "h1"}, {"DRONE_BRANCH", "main"}}, "h1", "main"},
      {"Azure Pipelines",
       {{"BUILD_SOURCEVERSION", "i1"}, {"BUILD_SOURCEBRANCHNAME", "main"}},
       "i1",
       "main"},
      {"Azure pull request",
       {{"BUILD_SOURCEVERSION", "i2"},
        {"SYSTEM_PULLREQUEST_SOURCEBRANCH", "refs/heads/topic"},
        {"BUILD_SOURCEBRANCHNAME", "merge"}},
       "i2",
       "topic"},
      {"TeamCity", {{"BUILD_VCS_NUMBER", "j1"}}, "j1", ""},
      {"a branch without a commit names nothing", {{"CIRCLE_BRANCH", "main"}}, "", ""},
      {"no CI", {{"HOME", "/root"}}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.service);
    const Revision rev = From(c.env);
    EXPECT_EQ(rev.Commit, c.commit);
    EXPECT_EQ(rev.Branch, c.branch);
  }
}

TEST(RevisionFromEnvironment, ReadsTheProcessEnvironmentByDefault) {
  // The services tried before Buildkite are blanked, in case a CI runs this test.
  testing::ScopedEnv github("GITHUB_SHA", ""), gitlab("CI_COMMIT_SHA", ""),
      bitbucket("BITBUCKET_COMMIT", ""), circle("CIRCLE_SHA1", ""), travis("TRAVIS_COMMIT", "");
  testing::ScopedEnv commit("BUILDKITE_COMMIT", "0123456789abcdef");
  testing::ScopedEnv branch("BUILDKITE_BRANCH", "nightly");
  const Revision rev = RevisionFromEnvironment();
  EXPECT_EQ(rev.Commit, "0123456789abcdef");
  EXPECT_EQ(rev.Branch, "nightly");
}

}  // namespace
}  // namespace kwa::history
