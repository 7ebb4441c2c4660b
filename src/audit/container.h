#pragma once
/// The container of a background scan, started under a name of ours so that it can be stopped
/// by that name: ending the `docker run` client, as an interrupt does, leaves the container
/// itself running.

#include <string>

#include "platform/interrupt.h"

namespace kwa::audit {

/// "kwa-<tool>-<our pid>-<8 random hex digits>": ours, and apart from any other run's.
std::string ContainerName(const std::string& tool);

class ScanContainer {
 public:
  /// `docker` is the resolved docker program; the name is made here. Until this object ends,
  /// a forced exit of the program (a second interrupt) starts `docker rm -f <name>`.
  ScanContainer(std::string docker, const std::string& tool);
  /// When the program was interrupted, the container is removed (Stop) before this returns.
  ~ScanContainer();
  ScanContainer(const ScanContainer&) = delete;
  ScanContainer& operator=(const ScanContainer&) = delete;

  const std::string& Name() const { return name_; }
  /// `docker rm -f <name>`: ends the container at once and removes it (it was started with
  /// `--rm`, and its results are not wanted any more). Runs even after an interrupt, under a
  /// watchdog; its failure ("no such container" once the scan ended by itself) is of no
  /// interest.
  void Stop() const;

 private:
  std::string docker_;
  std::string name_;
  platform::ForcedExitCommand forced_;
};

}  // namespace kwa::audit
