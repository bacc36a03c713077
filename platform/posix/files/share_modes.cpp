#include "share_modes.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "../machine.h"
#include "host_files.h"
#include "platform/files.h"

namespace platform::posix {
namespace {

constexpr off_t kShareLockBase = static_cast<off_t>(1) << 62;
constexpr std::uint32_t kFileShareMask = 0x7;

// Bytes: the accesses held at +0..+2, the accesses denied at +3..+5.
off_t HaveByte(int bit) { return kShareLockBase + bit; }
off_t DenyByte(int bit) { return kShareLockBase + 3 + bit; }

struct flock OneByte(short type, off_t byte) {
  struct flock lock{};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  return lock;
}

bool Held(int fd, off_t byte) {
  struct flock probe = OneByte(F_WRLCK, byte);
  if (fcntl(fd, F_OFD_GETLK, &probe) != 0) return false;
  return probe.l_type != F_UNLCK;
}

bool Take(int fd, off_t byte) {
  struct flock lock = OneByte(F_RDLCK, byte);
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// The exclusive gate of the machine, held for the lifetime of the object.
class Gate {
 public:
  Gate() {
    const Machine* machine = CurrentMachine();
    if (!machine) return;
    std::string path = machine->Root() + "/share.lock";
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~Gate() {
    if (fd_ >= 0) close(fd_);  // releases the flock
  }
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;

 private:
  int fd_ = -1;
};

bool Conflicts(int fd, std::uint32_t access, std::uint32_t denied) {
  for (int bit = 0; bit < 3; ++bit) {
    std::uint32_t mask = 1u << bit;
    if ((access & mask) && Held(fd, DenyByte(bit))) return true;
    if ((denied & mask) && Held(fd, HaveByte(bit))) return true;
  }
  return false;
}

}  // namespace

std::uint32_t ShareAccessOf(std::uint32_t desiredAccess) {
  constexpr std::uint32_t kGenericAll = 0x10000000;
  constexpr std::uint32_t kGenericExecute = 0x20000000;
  constexpr std::uint32_t kFileReadData = 0x1;
  constexpr std::uint32_t kFileWriteData = 0x2;
  constexpr std::uint32_t kFileAppendData = 0x4;
  constexpr std::uint32_t kFileExecute = 0x20;
  std::uint32_t access = 0;
  if (desiredAccess & (kGenericRead | kGenericAll | kGenericExecute | kFileReadData | kFileExecute)) {
    access |= kShareAccessRead;
  }
  if (desiredAccess & (kGenericWrite | kGenericAll | kFileWriteData | kFileAppendData)) {
    access |= kShareAccessWrite;
  }
  if (desiredAccess & (kDeleteAccess | kGenericAll)) access |= kShareAccessDelete;
  return access;
}

bool AcquireShare(int fd, std::uint32_t access, std::uint32_t shareMode) {
  // An open that neither reads, writes nor deletes takes part in no sharing.
  if (access == 0) return true;
  std::uint32_t denied = ~shareMode & kFileShareMask;
  Gate gate;
  if (Conflicts(fd, access, denied)) return Fail(kSharingViolation);
  for (int bit = 0; bit < 3; ++bit) {
    std::uint32_t mask = 1u << bit;
    if ((access & mask) && !Take(fd, HaveByte(bit))) return Fail(StatusFromErrno(errno));
    if ((denied & mask) && !Take(fd, DenyByte(bit))) return Fail(StatusFromErrno(errno));
  }
  return true;
}

bool ShareRefuses(const std::string& host, std::uint32_t access) {
  int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool refused = false;
  {
    Gate gate;
    refused = Conflicts(fd, access, 0);
  }
  close(fd);
  if (refused) SetLastError(kSharingViolation);
  return refused;
}

}  // namespace platform::posix
