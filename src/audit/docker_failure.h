#pragma once
/// Why a scan run in a container gave no result, in words a user can act on. Docker's own
/// messages ("Cannot connect to the Docker daemon ...", "Unable to find image ...") and its
/// exit status 125 say more than the missing report file the scan leaves behind.

#include <string>

#include "platform/process.h"

namespace kwa::audit {

/// What a failed container run is called in a message and how the user leaves it out.
struct ContainerScan {
  std::string Tool;      ///< "ZAP", "SiteOne Crawler"
  std::string Image;     ///< the image it ran
  std::string SkipName;  ///< the --skip name of the scan
};

/// The cause and what to do for a container run that produced no result, read from docker's
/// standard error and exit status: the engine not running, the image missing and not
/// pullable, no permission on Docker's socket, another refusal by Docker (status 125), or the
/// scan itself ending without a result. The same text goes to the console, the reports and
/// results.json.
std::string ContainerFailure(const ContainerScan& scan, const platform::RunResult& run);

}  // namespace kwa::audit
