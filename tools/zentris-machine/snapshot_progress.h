// Progress of a snapshot's copy or a restore on standard error, as the setup
// host shows a package copy (common/progress_line.h): the files copied so
// far, their bytes and the seconds.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "common/progress_line.h"

namespace zentris {

class SnapshotProgress {
 public:
  // "snapshot create", "snapshot restore": what the line says is going on.
  explicit SnapshotProgress(std::string what);
  SnapshotProgress(const SnapshotProgress&) = delete;
  SnapshotProgress& operator=(const SnapshotProgress&) = delete;

 private:
  void Look(bool last);

  std::string what_;
  ProgressLine line_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::uint64_t filesBefore_;  // what earlier copies of this process counted
  std::uint64_t bytesBefore_;
  std::uint64_t shown_ = 0;
  std::optional<ProgressPoller> poller_;  // last: it stops before the rest goes
};

}  // namespace zentris
