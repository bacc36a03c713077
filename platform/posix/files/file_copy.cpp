// CopyFile, MoveFile and MoveFileEx.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "dos_attributes.h"
#include "fault.h"
#include "host_files.h"
#include "machine_gate.h"
#include "name_index.h"
#include "open_file.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/unique_handle.h"
#include "share_modes.h"
#include "throwaway_copy.h"

namespace platform {

using posix::DosDevice;
using posix::Fail;
using posix::Locate;
using posix::StatusFromErrno;

namespace {

bool CopyBytes(int from, int to) {
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ssize_t n = read(from, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(kReadFault);
    if (n == 0) return true;
    ssize_t done = 0;
    while (done < n) {
      ssize_t w = write(to, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return Fail(w == 0 ? kDiskFull : StatusFromErrno(errno));
      done += w;
    }
  }
}

// A device named as the file to copy or move: the null device is no file
// (87); the others are missing.
Status DeviceAsSourceStatus(posix::DosDevice device) {
  return device == posix::DosDevice::kNull ? kInvalidParameter : posix::AbsentDeviceStatus(device);
}

// Whether an open of the file refuses to let it be renamed (32).
bool HeldAgainstDelete(const posix::LocatedPath& located) {
  const posix::LocatedPath::At at = located.HostAt();
  return posix::ShareRefusesAt(at.directory, at.name, posix::kShareAccessDelete);
}

// The host path under which a Windows path's last component is spelled as
// the caller gave it.
std::string HostSpelledAsGiven(const posix::LocatedPath& located) {
  std::string parent = posix::HostParent(located.host);
  if (located.windows.components.empty()) return located.host;
  return parent + "/" + WideToUtf8(located.windows.components.back());
}

// fsync of a host file or directory, for moves that must be on disk.
bool SyncHost(const std::string& host, int flags) {
  if (posix::IsThrowawayCopy()) return true;  // a copy that is thrown away needs no disk
  int fd = open(host.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return Fail(StatusFromErrno(errno));
  bool synced = fsync(fd) == 0;
  int error = errno;
  close(fd);
  return synced || Fail(StatusFromErrno(error));
}
bool SyncHostFile(const std::string& host) { return SyncHost(host, O_RDONLY); }
bool SyncHostDirectory(const std::string& host) { return SyncHost(host, O_RDONLY | O_DIRECTORY); }

// What a move written through flushes, outside the gate: the directories
// whose entries it changed.
struct DirectoriesToSync {
  std::vector<std::string> hosts;
  bool Sync() const {
    for (const auto& host : hosts)
      if (!SyncHostDirectory(host)) return false;
    return true;
  }
};

}  // namespace

bool CopyFile(std::u16string_view existingFileName, std::u16string_view newFileName,
              bool failIfExists) {
  if (posix::Faulted(u"CopyFile", newFileName)) return false;
  UniqueFileHandle from;
  UniqueFileHandle to;
  std::uint32_t attributes = 0;
  struct stat sourceStat{};
  {
    // Both names are found and both files opened in one hold of the gate.
    posix::GateHold gate;
    auto source = Locate(existingFileName);
    if (!source) return false;
    auto target = Locate(newFileName);
    if (!target) return false;
    if (source->device != DosDevice::kNone) return Fail(DeviceAsSourceStatus(source->device));
    if (target->device != DosDevice::kNone && target->device != DosDevice::kNull) {
      return Fail(posix::AbsentDeviceStatus(target->device));
    }
    if (!source->exists) return Fail(source->Missing());
    sourceStat = source->st;
    if (S_ISDIR(sourceStat.st_mode)) return Fail(kAccessDenied);
    // Copied to the null device, the bytes go nowhere.
    if (target->device == DosDevice::kNull) return true;
    if (target->exists) {
      if (failIfExists) return Fail(kFileExists);
      if (S_ISDIR(target->st.st_mode)) return Fail(kAccessDenied);
      if (posix::StoredAttributes(target->host) & (kFileAttributeReadonly | kFileAttributeHidden)) {
        return Fail(kAccessDenied);
      }
    }
    attributes = posix::StoredAttributes(source->host);
    from.Reset(posix::OpenLocatedFile(*source, existingFileName, kGenericRead, kFileShareRead, kOpenExisting, 0));
    if (!from) return false;
    // The attributes are set once the bytes are in: a read-only copy is still
    // written through this handle.
    to.Reset(posix::OpenLocatedFile(*target, newFileName, kGenericWrite, 0, failIfExists ? kCreateNew : kCreateAlways,
                                    attributes & ~kFileAttributeReadonly));
    if (!to) return false;
  }
  auto* in = posix::LookupObject<posix::OpenFile>(from.Get());
  auto* out = posix::LookupObject<posix::OpenFile>(to.Get());
  if (!CopyBytes(in->Fd(), out->Fd())) {
    Status status = GetLastError();
    std::string host = out->Host();
    to.Reset();
    posix::GateHold gate;
    posix::DirectoryChange change(posix::HostParent(host));
    if (unlink(host.c_str()) == 0) change.Removed(posix::HostBaseName(host));
    return Fail(status);
  }
  struct timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
  futimens(out->Fd(), times);
  std::string host = out->Host();
  to.Reset();
  // The open stored all but read-only already.
  if (attributes & kFileAttributeReadonly) posix::StoreAttributes(host, attributes);
  SetLastError(kSuccess);
  return true;
}

namespace {

// The checks and the rename of MoveFileEx, under one hold of the gate. Sets
// copyAcross when the names lie on different host file systems and the
// flags allow a copy; fills `directories` with those the rename changed.
bool MoveUnderGate(std::u16string_view existingFileName, std::u16string_view newFileName, std::uint32_t flags,
                   DirectoriesToSync& directories, bool& copyAcross) {
  posix::GateHold gate;
  auto source = Locate(existingFileName);
  if (!source) return false;
  auto target = Locate(newFileName);
  if (!target) return false;
  if (source->windows.components.empty() || target->windows.components.empty()) {
    return Fail(kAccessDenied);
  }
  if (source->device != DosDevice::kNone) return Fail(DeviceAsSourceStatus(source->device));
  if (target->device != DosDevice::kNone) return Fail(kBadDevType);  // a device is no place for a file
  if (!source->exists) return Fail(source->Missing());
  if (posix::FileNamedAsDirectory(*source, source->st)) return Fail(kInvalidName);
  const struct stat& sourceStat = source->st;
  bool directory = S_ISDIR(sourceStat.st_mode);
  // A name followed by a separator is a directory's: no file moves to one.
  if (!directory && !target->exists && target->windows.endsInSeparator) return Fail(kDirectory);
  // An open of the file that denies its delete refuses the move (32).
  if (!directory && HeldAgainstDelete(*source)) return Fail(kSharingViolation);

  std::string destination = HostSpelledAsGiven(*target);
  std::string sourceDirectory = source->HostDirectory();
  std::string targetDirectory = target->HostDirectory();
  // One change for a rename within a directory, two across directories.
  posix::DirectoryChange intoTarget(targetDirectory);
  std::optional<posix::DirectoryChange> outOfSource;
  if (sourceDirectory != targetDirectory) outOfSource.emplace(sourceDirectory);
  posix::DirectoryChange& fromSource = outOfSource ? *outOfSource : intoTarget;
  if (target->exists) {
    const struct stat& targetStat = target->st;
    bool sameFile = targetStat.st_dev == sourceStat.st_dev && targetStat.st_ino == sourceStat.st_ino;
    if (!sameFile) {
      if (!(flags & kMoveFileReplaceExisting)) return Fail(kAlreadyExists);
      if (directory || S_ISDIR(targetStat.st_mode)) return Fail(kAccessDenied);
      if (posix::StoredAttributes(target->host) & kFileAttributeReadonly) return Fail(kAccessDenied);
      // An open file cannot be superseded: Win32 answers access denied here.
      if (HeldAgainstDelete(*target)) return Fail(kAccessDenied);
    }
  } else if (!target->parentIsDirectory) {
    return Fail(kPathNotFound);
  }

  // Replacing happens in one rename under the name the file has now; a new
  // spelling of that name follows in a second rename of the moved file.
  const std::string& replaced = target->exists ? target->host : destination;
  const posix::LocatedPath::At from = source->HostAt();
  // The target's own name, relative to its directory where the lookup held it.
  const posix::LocatedPath::At to =
      replaced == target->host ? target->HostAt() : posix::LocatedPath::At{AT_FDCWD, replaced.c_str()};
  if (renameat(from.directory, from.name, to.directory, to.name) == 0) {
    fromSource.Removed(posix::HostBaseName(source->host));
    if (replaced != destination) {
      if (rename(replaced.c_str(), destination.c_str()) != 0) return Fail(StatusFromErrno(errno));
      intoTarget.Removed(posix::HostBaseName(replaced));
    }
    intoTarget.Added(posix::HostBaseName(destination));
    directories.hosts.push_back(targetDirectory);
    if (sourceDirectory != targetDirectory) directories.hosts.push_back(sourceDirectory);
    return true;
  }
  if (errno != EXDEV) return Fail(StatusFromErrno(errno));
  if (directory || !(flags & kMoveFileCopyAllowed)) return Fail(kNotSameDevice);
  copyAcross = true;
  return true;
}

// A move across host file systems: a copy (flushed when written through),
// then the original deleted, if it is still the file that was copied.
bool MoveByCopy(std::u16string_view existingFileName, std::u16string_view newFileName, bool writeThrough) {
  auto original = Locate(existingFileName);
  if (!original || !original->exists) return Fail(kFileNotFound);
  const struct stat copied = original->st;
  if (!CopyFile(existingFileName, newFileName, false)) return false;
  if (writeThrough) {
    auto copy = Locate(newFileName);
    if (!copy || !SyncHostFile(copy->host) || !SyncHostDirectory(posix::HostParent(copy->host))) return false;
  }
  posix::GateHold gate;
  auto source = Locate(existingFileName);
  if (!source || !source->exists || source->st.st_dev != copied.st_dev || source->st.st_ino != copied.st_ino) {
    return Fail(kFileNotFound);
  }
  posix::DirectoryChange fromSource(source->HostDirectory());
  // The original goes even when it is read-only: it has been moved.
  if (unlink(source->host.c_str()) != 0) return Fail(StatusFromErrno(errno));
  fromSource.Removed(posix::HostBaseName(source->host));
  return true;
}

}  // namespace

// A move written through flushes the file before the rename and the
// directories after it; every flush runs outside the gate, so that no other
// process of the machine waits for this one's disk.
bool MoveFileEx(std::u16string_view existingFileName, std::u16string_view newFileName, std::uint32_t flags) {
  if (posix::Faulted(u"MoveFile", newFileName)) return false;
  const bool writeThrough = flags & kMoveFileWriteThrough;
  if (writeThrough) {
    auto source = Locate(existingFileName);
    if (source && source->exists && S_ISREG(source->st.st_mode) && !SyncHostFile(source->host)) return false;
  }
  DirectoriesToSync directories;
  bool copyAcross = false;
  if (!MoveUnderGate(existingFileName, newFileName, flags, directories, copyAcross)) return false;
  if (copyAcross) return MoveByCopy(existingFileName, newFileName, writeThrough);
  return !writeThrough || directories.Sync();
}

bool MoveFile(std::u16string_view existingFileName, std::u16string_view newFileName) {
  return MoveFileEx(existingFileName, newFileName, kMoveFileCopyAllowed);
}

}  // namespace platform
