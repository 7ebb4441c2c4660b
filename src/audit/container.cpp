#include "audit/container.h"

#include <unistd.h>

#include <cstdio>
#include <random>

#include "platform/process.h"

namespace kwa::audit {
namespace {

/// Long enough for Docker to kill and remove a container, short enough not to hold up the end
/// of an interrupted run when the daemon does not answer.
constexpr std::chrono::seconds kStopWatchdog{30};

}  // namespace

std::string ContainerName(const std::string& tool) {
  std::random_device random;
  char tail[16];
  std::snprintf(tail, sizeof tail, "%08x", static_cast<unsigned>(random()));
  return "kwa-" + tool + "-" + std::to_string(::getpid()) + "-" + tail;
}

ScanContainer::ScanContainer(std::string docker, const std::string& tool)
    : docker_(std::move(docker)),
      name_(ContainerName(tool)),
      forced_(docker_, {"rm", "-f", name_}) {}

ScanContainer::~ScanContainer() {
  if (platform::Interrupted()) Stop();
}

void ScanContainer::Stop() const {
  platform::RunOptions opts;
  opts.StopOnInterrupt = false;
  opts.Timeout = kStopWatchdog;
  (void)platform::Run(docker_, {"rm", "-f", name_}, opts);
}

}  // namespace kwa::audit
