#include <array>
#include <cstdlib>
#include <string_view>

#include "history/store.h"

namespace kwa::history {
namespace {

/// Where one CI service names the commit it builds and its branch. The branch variables are
/// tried in order: a pull request's source branch before the branch of the build.
struct CiVariables {
  const char* Commit;
  std::array<const char*, 3> Branch;
};

constexpr CiVariables kServices[] = {
    {"GITHUB_SHA", {"GITHUB_HEAD_REF", "GITHUB_REF_NAME", nullptr}},
    {"CI_COMMIT_SHA",
     {"CI_MERGE_REQUEST_SOURCE_BRANCH_NAME", "CI_COMMIT_REF_NAME", nullptr}},  // GitLab
    {"BITBUCKET_COMMIT", {"BITBUCKET_BRANCH", nullptr, nullptr}},
    {"CIRCLE_SHA1", {"CIRCLE_BRANCH", nullptr, nullptr}},
    {"TRAVIS_COMMIT", {"TRAVIS_PULL_REQUEST_BRANCH", "TRAVIS_BRANCH", nullptr}},
    {"BUILDKITE_COMMIT", {"BUILDKITE_BRANCH", nullptr, nullptr}},
    {"DRONE_COMMIT_SHA", {"DRONE_SOURCE_BRANCH", "DRONE_BRANCH", nullptr}},
    {"BUILD_SOURCEVERSION",  // Azure Pipelines
     {"SYSTEM_PULLREQUEST_SOURCEBRANCH", "BUILD_SOURCEBRANCHNAME", nullptr}},
    {"BUILD_VCS_NUMBER", {"BRANCH_NAME", nullptr, nullptr}},         // TeamCity
    {"GIT_COMMIT", {"CHANGE_BRANCH", "BRANCH_NAME", "GIT_BRANCH"}},  // Jenkins
};

/// A branch as people name it: without the "refs/heads/" some services put before it, and
/// without the "origin/" of a Jenkins checkout.
std::string BranchName(std::string_view b) {
  for (std::string_view prefix : {"refs/heads/", "origin/"}) {
    if (b.starts_with(prefix)) b.remove_prefix(prefix.size());
  }
  return std::string(b);
}

}  // namespace

Revision RevisionFromEnvironment(const std::function<const char*(const char*)>& get) {
  auto read = [&](const char* name) -> std::string_view {
    if (name == nullptr) return {};
    const char* v = get ? get(name) : std::getenv(name);
    return v == nullptr ? std::string_view() : std::string_view(v);
  };
  // The first service that names a commit is the one running: a runner on one CI service does
  // not set another's variables.
  for (const auto& service : kServices) {
    const auto commit = read(service.Commit);
    if (commit.empty()) continue;
    Revision rev{std::string(commit), ""};
    for (const char* name : service.Branch) {
      if (auto branch = read(name); !branch.empty()) {
        rev.Branch = BranchName(branch);
        break;
      }
    }
    return rev;
  }
  return {};
}

}  // namespace kwa::history
