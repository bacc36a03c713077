#include "child_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "platform/process.h"

namespace platform::posix {
namespace {

std::uint32_t ExitCodeOf(int status) {
  if (WIFEXITED(status)) return static_cast<std::uint32_t>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return 128u + static_cast<std::uint32_t>(WTERMSIG(status));
  return 1;
}

std::uint64_t NowMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
}

void SleepMilliseconds(std::uint64_t milliseconds) {
  timespec wait{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

// Children whose handles were all closed while they ran, not reaped yet:
// process state, never destroyed, so a handle closed at exit still finds it.
struct AbandonedChildren {
  std::mutex guard;
  std::vector<pid_t> pids;
};
AbandonedChildren& Abandoned() {
  static auto* abandoned = new AbandonedChildren;
  return *abandoned;
}

// Reaps the abandoned children that have ended; `more` joins them first.
void ReapAbandoned(std::optional<pid_t> more) {
  std::lock_guard<std::mutex> lock(Abandoned().guard);
  auto& pids = Abandoned().pids;
  if (more) pids.push_back(*more);
  std::erase_if(pids, [](pid_t pid) {
    int status = 0;
    pid_t done;
    while ((done = waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    return done == pid || (done < 0 && errno == ECHILD);
  });
}

}  // namespace

ChildProcess::ChildProcess(pid_t pid) : pid_(pid) { ReapAbandoned(std::nullopt); }

ChildProcess::~ChildProcess() {
  if (ended_ || lost_) return;
  ReapAbandoned(pid_);
}

bool ChildProcess::Reap(bool block) {
  if (ended_ || lost_) return ended_;
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid_, &status, block ? 0 : WNOHANG);
    if (done == pid_) {
      ended_ = true;
      exitCode_ = ExitCodeOf(status);
      return true;
    }
    if (done == 0) return false;
    if (errno == EINTR) continue;
    lost_ = true;  // ECHILD: someone else reaped it
    return false;
  }
}

bool ChildProcess::Wait(std::uint32_t milliseconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (milliseconds == kInfinite) return Reap(true);
  std::uint64_t deadline = NowMilliseconds() + milliseconds;
  std::uint64_t pause = 1;
  while (!Reap(false)) {
    if (lost_) return false;
    std::uint64_t now = NowMilliseconds();
    if (now >= deadline) return false;
    SleepMilliseconds(std::min(pause, deadline - now));
    pause = std::min<std::uint64_t>(pause * 2, 20);
  }
  return true;
}

std::optional<std::uint32_t> ChildProcess::ExitCode() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Reap(false)) return exitCode_;
  if (lost_) return std::nullopt;
  return kStillActive;
}

bool ChildProcess::Terminate(std::uint32_t exitCode) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Reap(false) || lost_) return false;
  kill(pid_, SIGKILL);
  Reap(true);
  if (ended_) exitCode_ = exitCode;
  return true;
}


}  // namespace platform::posix
