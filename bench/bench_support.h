// Shared by the benchmark programs.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>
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

// run(items) in a child process of its own, as a setup host runs it once in
// a new process: no run starts warm from the one before it. Seconds, or -1.
template <typename Run>
double SecondsInFreshProcess(Run& run, int items) {
  int result[2];
  if (pipe(result) != 0) return -1;
  std::fflush(nullptr);
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    close(result[0]);
    double seconds = run(items);
    ssize_t written = write(result[1], &seconds, sizeof seconds);
    _exit(written == static_cast<ssize_t>(sizeof seconds) ? 0 : 1);
  }
  close(result[1]);
  double seconds = -1;
  if (read(result[0], &seconds, sizeof seconds) != static_cast<ssize_t>(sizeof seconds)) seconds = -1;
  close(result[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// Times runs of `small` and of `large` items (seconds, negative on failure),
// each in a new process and in turn, five of the small and three of the
// large, so that a busy spell of the shared host slows both sides rather
// than one; prints the best of each and their ratio, and gives the exit
// status: 0 when the ratio stays within `limit`.
template <typename Run>
int CompareScaling(const char* what, const char* unit, int small, int large, double limit, Run run) {
  PreferMemoryTempDirectory();
  constexpr int kSmallRuns = 5;
  constexpr int kLargeRuns = 3;
  double smallSeconds = -1;
  double largeSeconds = -1;
  auto keepBest = [](double& best, double seconds) {
    if (seconds <= 0) return false;
    if (best < 0 || seconds < best) best = seconds;
    return true;
  };
  for (int i = 0; i < kSmallRuns; ++i) {
    if (!keepBest(smallSeconds, SecondsInFreshProcess(run, small))) return 1;
    if (i < kLargeRuns && !keepBest(largeSeconds, SecondsInFreshProcess(run, large))) return 1;
  }
  double ratio = largeSeconds / smallSeconds;
  std::printf("%s: %d %s %.3f s, %d %s %.3f s, ratio %.2f (limit %.0f)\n", what, small, unit,
              smallSeconds, large, unit, largeSeconds, ratio, limit);
  return ratio <= limit ? 0 : 1;
}

}  // namespace zentris::bench
