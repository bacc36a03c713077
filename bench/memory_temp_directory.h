// Benchmarks put their temporary machines on /dev/shm (unless TMPDIR says
// otherwise), so that they time the machine and not the host file system's
// inode allocation, which slows down as many files are created and deleted.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

namespace zentris::bench {

inline void PreferMemoryTempDirectory() {
  std::error_code ignored;
  if (!getenv("TMPDIR") && std::filesystem::is_directory("/dev/shm", ignored) &&
      access("/dev/shm", W_OK) == 0)
    setenv("TMPDIR", "/dev/shm", 0);
}

}  // namespace zentris::bench
