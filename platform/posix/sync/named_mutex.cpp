#include "named_mutex.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <map>

#include "../files/host_files.h"
#include "platform/synchronization.h"

namespace platform::posix {
namespace {

constexpr off_t kOwnerByte = 0;
constexpr off_t kHandleByte = 1;
// How often a waiter looks whether another process has let the mutex go.
constexpr auto kPollInterval = std::chrono::milliseconds(10);

bool Lock(int fd, short type, off_t byte, int command = F_OFD_SETLK) {
  struct flock lock{};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  while (fcntl(fd, command, &lock) != 0) {
    if (errno != EINTR) return false;
  }
  return command != F_OFD_GETLK || lock.l_type != F_UNLCK;
}

// Whether another open of the file holds a lock on the byte.
bool HeldElsewhere(int fd, off_t byte) { return Lock(fd, F_WRLCK, byte, F_OFD_GETLK); }

// The host's boot, read once for the process: owners' records name it.
const std::string& BootId() {
  static const std::string id = [] {
    std::string line;
    std::ifstream("/proc/sys/kernel/random/boot_id") >> line;
    return line;
  }();
  return id;
}

std::string ReadRecord(int fd) {
  char buffer[128];
  ssize_t got = pread(fd, buffer, sizeof buffer, 0);
  return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
}

// "PID TID BOOT-ID": the owning process and thread, and the boot they ran in.
std::string OwnRecord() {
  return std::to_string(getpid()) + " " + std::to_string(gettid()) + " " + BootId() + "\n";
}

void WriteRecord(int fd) {
  std::string record = OwnRecord();
  if (ftruncate(fd, 0) == 0) (void)!pwrite(fd, record.data(), record.size(), 0);
}

// A record left by an owner that ended without releasing, since the last
// boot (a reboot starts every mutex afresh, as on Windows).
bool LeftByAnEndedOwner(const std::string& record) {
  if (record.empty()) return false;
  return BootId().empty() || record.find(" " + BootId()) != std::string::npos;
}

bool ThreadAlive(pid_t thread) { return tgkill(getpid(), thread, 0) == 0 || errno != ESRCH; }

// The named mutexes this process has open, by host file: process state.
struct OpenMutexTable {
  std::mutex guard;
  std::map<std::string, std::weak_ptr<Mutex>> byFile;
};
OpenMutexTable& OpenMutexes() {
  static OpenMutexTable open;
  return open;
}

bool MakeDirectories(const std::string& hostFile) {
  for (std::size_t slash = hostFile.find('/', 1); slash != std::string::npos;
       slash = hostFile.find('/', slash + 1)) {
    std::string directory = hostFile.substr(0, slash);
    if (mkdir(directory.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace

bool Mutex::TryTake(bool* abandoned) {
  if (abandonedHere_) {
    // This process still holds the lock that its ended thread took.
    abandonedHere_ = false;
    *abandoned = true;
    if (OtherProcessMayHold()) WriteRecord(fd_.Get());
    return true;
  }
  *abandoned = false;
  if (!OtherProcessMayHold()) return true;
  if (!Lock(fd_.Get(), F_WRLCK, kOwnerByte)) {
    // The calling thread may own it already through another copy of this
    // platform in the process (a second setup library): it takes it again.
    borrowed_ = ReadRecord(fd_.Get()) == OwnRecord();
    return borrowed_;
  }
  *abandoned = LeftByAnEndedOwner(ReadRecord(fd_.Get()));
  WriteRecord(fd_.Get());
  return true;
}

std::uint32_t Mutex::Wait(std::uint32_t milliseconds) {
  std::unique_lock<std::mutex> lock(guard_);
  const pid_t me = gettid();
  if (owner_ == me) {
    ++holds_;
    return kWaitObject0;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    if (owner_ != 0 && !ThreadAlive(owner_)) {
      // Its lock stays with this copy of the platform, which the next
      // owner takes over; a borrowed hold leaves nothing here to take.
      abandonedHere_ = !borrowed_;
      borrowed_ = false;
      owner_ = 0;
      holds_ = 0;
    }
    bool abandoned = false;
    if (owner_ == 0 && TryTake(&abandoned)) {
      owner_ = me;
      holds_ = 1;
      return abandoned ? kWaitAbandoned : kWaitObject0;
    }
    auto now = std::chrono::steady_clock::now();
    if (milliseconds != kInfinite && now >= deadline) return kWaitTimeout;
    auto pause = kPollInterval;
    if (milliseconds != kInfinite && deadline - now < pause) {
      pause = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
              std::chrono::milliseconds(1);
    }
    released_.wait_for(lock, pause);
  }
}

bool Mutex::Release() {
  std::lock_guard<std::mutex> lock(guard_);
  if (owner_ != gettid()) {
    SetLastError(kNotOwner);
    return false;
  }
  if (--holds_ == 0) {
    owner_ = 0;
    if (borrowed_) {
      borrowed_ = false;  // the other copy still holds it
    } else if (OtherProcessMayHold()) {
      (void)!ftruncate(fd_.Get(), 0);
      Lock(fd_.Get(), F_UNLCK, kOwnerByte);
    }
    released_.notify_all();
  }
  return true;
}

MutexObject::~MutexObject() {
  auto& table = OpenMutexes();
  std::lock_guard<std::mutex> lock(table.guard);
  mutex_.reset();
  std::erase_if(table.byFile, [](const auto& entry) { return entry.second.expired(); });
}

std::shared_ptr<Mutex> OpenNamedMutex(const std::string& hostFile, bool initialOwner, bool* existed) {
  auto& openMutexes = OpenMutexes();
  std::lock_guard<std::mutex> lock(openMutexes.guard);
  if (auto it = openMutexes.byFile.find(hostFile); it != openMutexes.byFile.end()) {
    if (auto open = it->second.lock()) {
      *existed = true;
      return open;
    }
  }
  if (!MakeDirectories(hostFile)) {
    SetLastError(StatusFromErrno(errno));
    return nullptr;
  }
  int fd = open(hostFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    SetLastError(StatusFromErrno(errno));
    return nullptr;
  }
  auto mutex = std::make_shared<Mutex>(fd);
  // Creators of the machine pass one at a time, so that exactly one of them
  // creates the mutex (and may own it from the start).
  while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  *existed = HeldElsewhere(fd, kHandleByte);
  bool registered = Lock(fd, F_RDLCK, kHandleByte);
  if (registered && !*existed && initialOwner) mutex->Wait(0);
  flock(fd, LOCK_UN);
  if (!registered) {
    SetLastError(StatusFromErrno(errno));
    return nullptr;
  }
  openMutexes.byFile[hostFile] = mutex;
  return mutex;
}

}  // namespace platform::posix
