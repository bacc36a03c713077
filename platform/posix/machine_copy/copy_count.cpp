#include "machine_admin/copy_count.h"

#include <atomic>

namespace platform::posix::machine_copy {
namespace {

// Process-wide, only raised: the copy's threads count, a progress thread reads.
std::atomic<std::uint64_t> files{0};
std::atomic<std::uint64_t> bytes{0};

}  // namespace

CopyCount FilesCopiedSoFar() { return {files.load(), bytes.load()}; }

void CountCopiedFile(std::uint64_t size) {
  bytes += size;
  ++files;
}

}  // namespace platform::posix::machine_copy
