// The mutex behind mutex handles. In this process it has one owner thread
// and a hold count; across the processes of the machine a named one is a
// file whose byte 0 the owning process write-locks (an open-file-description
// lock, which the kernel drops when the process ends) and whose byte 1 every
// process with a handle read-locks. While owned, the file holds the owner's
// record (process, thread and boot id); a release empties it. A new owner
// that finds a record of this boot took over an abandoned mutex. A setup
// library carries a copy of the platform of its own, so a thread that owns
// the mutex through one copy and waits through another (a host running a
// second library's entry point from its callback) finds its own record and
// takes it again, as the one kernel object of Windows would let it.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "../kernel_objects.h"
#include "../unique_fd.h"

namespace platform::posix {

class Mutex {
 public:
  // A mutex of this process alone.
  Mutex() = default;
  // The named mutex of the machine behind the open file (the mutex owns fd).
  explicit Mutex(int fd) : fd_(fd) {}
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // WaitForSingleObject on it: kWaitObject0, kWaitAbandoned or kWaitTimeout.
  std::uint32_t Wait(std::uint32_t milliseconds);
  // False (status 288) when the calling thread does not own it.
  bool Release();

 private:
  // With guard_ held: takes it for the calling thread when nobody holds it.
  bool TryTake(bool* abandoned);
  bool OtherProcessMayHold() const { return static_cast<bool>(fd_); }

  UniqueFd fd_;  // closing it ends this process's locks; an owner's record stays
  std::mutex guard_;
  std::condition_variable released_;
  pid_t owner_ = 0;  // the owning thread (gettid), 0 when free in this process
  std::uint32_t holds_ = 0;
  bool abandonedHere_ = false;  // an owner of this process ended holding it
  bool borrowed_ = false;       // held by another copy of the platform for the owner
};

// What a mutex handle stands for. The handles of one process to one named
// mutex. The last of them gone, the mutex goes: closing its file ends this
// process's locks, so a hold of one of its threads ends as abandoned.
class MutexObject : public KernelObject {
 public:
  explicit MutexObject(std::shared_ptr<Mutex> mutex) : mutex_(std::move(mutex)) {}
  ~MutexObject() override;
  Mutex& Object() const { return *mutex_; }

 private:
  std::shared_ptr<Mutex> mutex_;
};

// The named mutex of the host file (created with its directories when
// missing), shared by this process's handles. `existed` tells whether any
// process had it open; when none had and initialOwner is true, the calling
// thread owns it. Nothing, with the status set, when the file cannot be
// opened.
std::shared_ptr<Mutex> OpenNamedMutex(const std::string& hostFile, bool initialOwner, bool* existed);

}  // namespace platform::posix
