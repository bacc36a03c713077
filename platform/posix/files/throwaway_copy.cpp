#include "throwaway_copy.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "../unique_fd.h"
#include "host_files.h"
#include "machine_admin/machine.h"
#include "machine_gate.h"
#include "name_index.h"

namespace platform::posix {
namespace {

bool CopyBytes(int from, int to) {
  for (;;) {
    ssize_t copied = copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
    if (copied > 0) continue;
    if (copied == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    break;  // this file system cannot: copy through a buffer
  }
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ssize_t got = read(from, buffer.data(), buffer.size());
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (ssize_t done = 0; done < got;) {
      ssize_t put = write(to, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      done += put;
    }
  }
}

bool CopyAttributes(int from, int to) {
  std::vector<char> names(4096);
  ssize_t length = flistxattr(from, names.data(), names.size());
  for (ssize_t at = 0; length > 0 && at < length; at += static_cast<ssize_t>(std::strlen(names.data() + at)) + 1) {
    const char* name = names.data() + at;
    char value[4096];
    ssize_t size = fgetxattr(from, name, value, sizeof value);
    if (size < 0) continue;
    // The host's own attributes (security., system.) may be refused; the
    // DOS attributes must arrive.
    if (fsetxattr(to, name, value, static_cast<std::size_t>(size), 0) != 0 && std::strncmp(name, "user.", 5) == 0) {
      return false;
    }
  }
  return true;
}

// The bytes, attributes, mode and times of `from` in the new file `to`.
bool CopyWhole(int from, int to, const struct stat& st) {
  if (!CopyBytes(from, to) || !CopyAttributes(from, to)) return false;
  if (fchmod(to, st.st_mode & 07777) != 0) return false;
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  return futimens(to, times) == 0;
}

// A directory of the copy that the host lets no one write (its mode, which
// Windows does not see) is made writable while a file in it becomes the
// copy's own, as replacing the file's contents needs no write permission of
// the directory on the machine. The directory is the copy's own.
class WritableWhileHeld {
 public:
  explicit WritableWhileHeld(const std::string& directory)
      : fd_(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ && fstat(fd_.Get(), &st_) == 0 && (st_.st_mode & S_IWUSR) == 0) {
      changed_ = fchmod(fd_.Get(), (st_.st_mode & 07777) | S_IWUSR | S_IXUSR) == 0;
    }
  }
  ~WritableWhileHeld() {
    if (changed_) (void)fchmod(fd_.Get(), st_.st_mode & 07777);
  }
  WritableWhileHeld(const WritableWhileHeld&) = delete;
  WritableWhileHeld& operator=(const WritableWhileHeld&) = delete;

 private:
  UniqueFd fd_;
  struct stat st_ {};
  bool changed_ = false;
};

}  // namespace

bool IsThrowawayCopyRoot(const std::string& root) {
  struct stat st {};
  return lstat((root + "/" + kThrowawayCopyMarker).c_str(), &st) == 0;
}

bool LiesInThrowawayCopyRoot(const std::string& host) {
  const std::size_t slash = host.find_last_of('/');
  return IsThrowawayCopyRoot(slash == std::string::npos ? "." : host.substr(0, slash));
}

bool IsThrowawayCopy() {
  static std::mutex guard;                            // the answer is shared by the process's threads
  static std::uint64_t loadSeen = ~std::uint64_t{0};  // no load yet
  static bool throwaway = false;
  std::lock_guard<std::mutex> lock(guard);
  if (loadSeen != MachineLoadCount()) {
    const Machine* machine = CurrentMachine();
    throwaway = machine && IsThrowawayCopyRoot(machine->Root());
    loadSeen = MachineLoadCount();
  }
  return throwaway;
}

bool OwnBorrowedFile(const std::string& host) {
  if (!IsThrowawayCopy()) return true;
  GateHold gate;  // no other process of the copy sees the file half made
  struct stat st {};
  if (lstat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink < 2) return true;
  UniqueFd from(open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!from) return Fail(StatusFromErrno(errno));
  const std::string directory = HostParent(host);
  // Made and renamed within one change of the directory: its names are the
  // same afterwards, and this process's index of it stays current.
  DirectoryChange change(directory);
  WritableWhileHeld writable(directory);
  std::string temporary = directory + "/.~own.XXXXXX";
  UniqueFd to(mkostemp(temporary.data(), O_CLOEXEC));
  if (!to) return Fail(StatusFromErrno(errno));
  errno = 0;
  if (!CopyWhole(from.Get(), to.Get(), st) || rename(temporary.c_str(), host.c_str()) != 0) {
    Status status = errno != 0 ? StatusFromErrno(errno) : kDiskFull;
    unlink(temporary.c_str());
    return Fail(status);
  }
  change.Added(HostBaseName(host));
  return true;
}

}  // namespace platform::posix
