#include "audit/docker_failure.h"

#include <gtest/gtest.h>

namespace kwa::audit {
namespace {

platform::RunResult Ended(int status, std::string err) {
  platform::RunResult r;
  r.ExitCode = status;
  r.Err = std::move(err);
  return r;
}

TEST(ContainerFailureTest, NamesTheCauseAndWhatToDo) {
  const ContainerScan zap{"ZAP", "zaproxy/zap-stable", "zap"};
  struct Case {
    platform::RunResult run;
    std::vector<std::string> says;
  };
  const Case cases[] = {
      // What the Docker client prints on a machine where no engine runs.
      {Ended(125,
             "docker: Cannot connect to the Docker daemon at unix:///var/run/docker.sock. Is "
             "the docker daemon running?\n\nRun 'docker run --help' for more information\n"),
       {"Docker's engine is not running", "systemctl start docker", "--skip zap"}},
      {Ended(125,
             "Unable to find image 'zaproxy/zap-stable:latest' locally\ndocker: Error response "
             "from daemon: Get \"https://registry-1.docker.io/v2/\": dial tcp: lookup "
             "registry-1.docker.io: no such host.\n"),
       {"the image zaproxy/zap-stable is not on this machine and could not be pulled",
        "docker pull zaproxy/zap-stable", "--skip zap"}},
      {Ended(1,
             "permission denied while trying to connect to the Docker daemon socket at "
             "unix:///var/run/docker.sock\n"),
       {"this user may not use Docker", "docker group", "--skip zap"}},
      {Ended(125, "docker: invalid reference format.\n\x1b[0m"),
       {"Docker could not start the ZAP container (exit status 125: docker: invalid reference "
        "format.)",
        "--skip zap"}},
      {Ended(125, ""), {"Docker could not start the ZAP container (exit status 125)"}},
      // The container ran; the scan inside it gave up.
      {Ended(3, "some progress\nERROR Failed to access the target\n"),
       {"ZAP ended without a result (exit status 3: ERROR Failed to access the target)"}},
  };
  for (const auto& c : cases) {
    const std::string text = ContainerFailure(zap, c.run);
    for (const auto& part : c.says) EXPECT_NE(text.find(part), std::string::npos) << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace kwa::audit
