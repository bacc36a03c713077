#include "throwaway_copy.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "../unique_fd.h"
#include "host_file_copy.h"
#include "host_files.h"
#include "machine_admin/machine.h"
#include "machine_gate.h"
#include "name_index.h"

namespace platform::posix {
namespace {

// The bytes, attributes, mode and times of `from` in the new file `to`.
bool CopyWhole(int from, int to, const struct stat& st) {
  HostCopyFailure failed;
  return CopyHostFileData(from, to, failed) && CopyHostFileMetadata(from, to, st, failed);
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
