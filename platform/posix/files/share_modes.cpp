#include "share_modes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "host_files.h"
#include "machine_gate.h"
#include "platform/files.h"

namespace platform::posix {
namespace {

constexpr off_t kShareLockBase = static_cast<off_t>(1) << 62;
constexpr std::uint32_t kFileShareMask = 0x7;

// Bytes: the accesses held at +0..+2, the accesses denied at +3..+5.
struct flock Bytes(short type, off_t first, off_t count) {
  struct flock lock{};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = first;
  lock.l_len = count;
  return lock;
}

// Calls `use(first, count)` for each run of adjacent bytes among the six
// lock bytes selected by `have` (+0..+2) and `deny` (+3..+5); false when a
// call fails.
template <typename Use>
bool ForRuns(std::uint32_t have, std::uint32_t deny, Use use) {
  std::uint32_t bits = (have & kFileShareMask) | ((deny & kFileShareMask) << 3);
  for (int bit = 0; bit < 6;) {
    if (!(bits & (1u << bit))) {
      ++bit;
      continue;
    }
    int first = bit;
    while (bit < 6 && (bits & (1u << bit))) ++bit;
    if (!use(kShareLockBase + first, static_cast<off_t>(bit - first))) return false;
  }
  return true;
}

// Whether someone else holds one of the bytes: a write lock probe tells.
bool Conflicts(int fd, std::uint32_t access, std::uint32_t denied) {
  bool held = false;
  ForRuns(denied, access, [&](off_t first, off_t count) {
    struct flock probe = Bytes(F_WRLCK, first, count);
    held = fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    return !held;
  });
  return held;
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

bool AcquireShare(int fd, std::uint32_t access, std::uint32_t shareMode, bool createdUnderGate) {
  // An open that neither reads, writes nor deletes takes part in no sharing.
  if (access == 0) return true;
  std::uint32_t denied = ~shareMode & kFileShareMask;
  GateHold gate;
  // A file this open created under the gate has no other opens to meet.
  if (!createdUnderGate && Conflicts(fd, access, denied)) return Fail(kSharingViolation);
  // An open that shares nothing meets every other open that reads, writes
  // or deletes at its denied bytes: holding the accesses it does not use as
  // well changes no answer, and all six bytes take one call.
  const std::uint32_t held = denied == kFileShareMask ? kFileShareMask : access;
  bool taken = ForRuns(held, denied, [&](off_t first, off_t count) {
    struct flock lock = Bytes(F_RDLCK, first, count);
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
  });
  return taken || Fail(StatusFromErrno(errno));
}

bool ShareRefuses(int fd, std::uint32_t access) {
  bool refused = false;
  {
    GateHold gate;
    refused = Conflicts(fd, access, 0);
  }
  if (refused) SetLastError(kSharingViolation);
  return refused;
}

bool ShareRefuses(const std::string& host, std::uint32_t access) {
  return ShareRefusesAt(AT_FDCWD, host.c_str(), access);
}

bool ShareRefusesAt(int directory, const char* name, std::uint32_t access) {
  int fd = openat(directory, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool refused = ShareRefuses(fd, access);
  close(fd);
  return refused;
}

}  // namespace platform::posix
