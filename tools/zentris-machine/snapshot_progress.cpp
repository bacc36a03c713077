#include "snapshot_progress.h"

#include <iostream>

#include "common/counted.h"
#include "machine_admin/copy_count.h"

namespace zentris {

namespace copy = platform::posix::machine_copy;

SnapshotProgress::SnapshotProgress(std::string what)
    : what_(std::move(what)),
      line_(std::cerr, StandardErrorIsTerminal()),
      filesBefore_(copy::FilesCopiedSoFar().files),
      bytesBefore_(copy::FilesCopiedSoFar().bytes) {
  poller_.emplace([this](bool last) { Look(last); });
}

void SnapshotProgress::Look(bool last) {
  copy::CopyCount count = copy::FilesCopiedSoFar();
  std::uint64_t files = count.files - filesBefore_;
  if (files == 0 || (files == shown_ && !last)) return;
  if (line_.Update("zentris-machine: " + what_ + ": copied " + Counted(files, "file") + ", " +
                       ByteAmount(count.bytes - bytesBefore_) + ", " + std::to_string(SecondsSince(start_)) + " s",
                   last)) {
    shown_ = files;
  }
}

}  // namespace zentris
