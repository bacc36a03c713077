// How much this process's whole-machine copies (snapshots, restores,
// previews) have copied so far: files and their bytes. A tool reads it from
// a thread of its own to show progress while a copy runs.
#pragma once

#include <cstdint>

namespace platform::posix::machine_copy {

struct CopyCount {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
};

CopyCount FilesCopiedSoFar();

// Called by the tree copy for each file it has copied.
void CountCopiedFile(std::uint64_t bytes);

}  // namespace platform::posix::machine_copy
