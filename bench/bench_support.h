// Shared by the benchmark programs.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace zentris::bench {

// Puts temporary machines on /dev/shm (unless TMPDIR says otherwise), so that
// a benchmark times the machine and not the host file system's inode
// allocation, which slows down as many files are created and deleted.
inline void PreferMemoryTempDirectory() {
  std::error_code ignored;
  if (!getenv("TMPDIR") && std::filesystem::is_directory("/dev/shm", ignored) &&
      access("/dev/shm", W_OK) == 0)
    setenv("TMPDIR", "/dev/shm", 0);
}

// The best of `runs` calls of run() (seconds, negative on failure): the
// machines the benchmarks run on are shared and noisy.
template <typename Run>
double BestSeconds(int runs, Run run) {
  double best = -1;
  for (int i = 0; i < runs; ++i) {
    double seconds = run();
    if (seconds <= 0) return -1;
    if (best < 0 || seconds < best) best = seconds;
  }
  return best;
}

// Times runs of `small` and of `large` items (seconds, negative on failure;
// the best of three and of two), prints both and their ratio, and gives the
// exit status: 0 when the ratio stays within `limit`.
template <typename Run>
int CompareScaling(const char* what, const char* unit, int small, int large, double limit, Run run) {
  PreferMemoryTempDirectory();
  double smallSeconds = BestSeconds(3, [&] { return run(small); });
  double largeSeconds = BestSeconds(2, [&] { return run(large); });
  if (smallSeconds <= 0 || largeSeconds <= 0) return 1;
  double ratio = largeSeconds / smallSeconds;
  std::printf("%s: %d %s %.3f s, %d %s %.3f s, ratio %.2f (limit %.0f)\n", what, small, unit,
              smallSeconds, large, unit, largeSeconds, ratio, limit);
  return ratio <= limit ? 0 : 1;
}

}  // namespace zentris::bench
