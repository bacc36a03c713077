// A child process started by CreateProcess, shared by its process and thread
// handles. The child is reaped by whoever observes its end first; a child
// whose handles are all closed while it runs is reaped once it has ended,
// the next time this process starts or lets go of a child (until then it is
// a zombie, which reads as ended everywhere). No thread waits for it: one
// that ends while the process exits would race the exit.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "../kernel_objects.h"

namespace platform::posix {

class ChildProcess {
 public:
  explicit ChildProcess(pid_t pid);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // Waits up to `milliseconds` (kInfinite: no limit); true when it has ended.
  bool Wait(std::uint32_t milliseconds);
  // The exit code once it has ended.
  std::optional<std::uint32_t> ExitCode();
  // Kills it; false when it had ended already.
  bool Terminate(std::uint32_t exitCode);

 private:
  bool Reap(bool block);  // with mutex_ held

  pid_t pid_;
  std::mutex mutex_;
  bool ended_ = false;
  bool lost_ = false;  // its end cannot be observed (reaped elsewhere)
  std::uint32_t exitCode_ = 0;
};

// What a process or thread handle stands for.
class ProcessObject : public KernelObject {
 public:
  explicit ProcessObject(std::shared_ptr<ChildProcess> child) : child_(std::move(child)) {}
  ChildProcess& Child() const { return *child_; }

 private:
  std::shared_ptr<ChildProcess> child_;
};

class ThreadObject : public ProcessObject {
 public:
  using ProcessObject::ProcessObject;
};

// WaitForSingleObject on a process or thread handle.
std::uint32_t WaitForProcess(Handle handle, std::uint32_t milliseconds);

}  // namespace platform::posix
