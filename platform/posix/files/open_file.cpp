#include "open_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "dos_attributes.h"
#include "host_files.h"
#include "platform/files.h"
#include "share_modes.h"

namespace platform::posix {
namespace {

Handle FailOpen(Status status) {
  SetLastError(status);
  return kInvalidHandleValue;
}

// The null device: writes vanish, reads find nothing, and no share mode
// holds (every open of it is one of its own).
Handle OpenNullDevice(std::u16string_view fileName, std::uint32_t access, std::uint32_t creationDisposition) {
  int fd = open("/dev/null", O_CLOEXEC | ((access & kShareAccessWrite) ? O_RDWR : O_RDONLY));
  if (fd < 0) return FailOpen(StatusFromErrno(errno));
  Handle handle = RegisterObject(std::make_unique<OpenFile>(fd, std::u16string(fileName), "/dev/null", access));
  SetLastError(creationDisposition == kOpenAlways ? kAlreadyExists : kSuccess);
  return handle;
}

}  // namespace

OpenFile::~OpenFile() {
  if (fd_ >= 0) close(fd_);
}

bool OpenFile::CanRead() const { return access_ & kShareAccessRead; }
bool OpenFile::CanWrite() const { return access_ & kShareAccessWrite; }

Handle OpenHostFile(std::u16string_view fileName, std::uint32_t desiredAccess,
                    std::uint32_t shareMode, std::uint32_t creationDisposition,
                    std::uint32_t flagsAndAttributes) {
  if (creationDisposition < kCreateNew || creationDisposition > kTruncateExisting) {
    return FailOpen(kInvalidParameter);
  }
  std::uint32_t access = ShareAccessOf(desiredAccess);
  if (creationDisposition == kTruncateExisting && !(access & kShareAccessWrite)) {
    return FailOpen(kInvalidParameter);
  }
  auto located = Locate(fileName);
  if (!located) return kInvalidHandleValue;
  if (located->device == DosDevice::kNull) return OpenNullDevice(fileName, access, creationDisposition);
  if (located->device != DosDevice::kNone) return FailOpen(AbsentDeviceStatus(located->device));
  const std::string& host = located->host;

  struct stat st{};
  bool exists = HostStat(host, &st);
  if (exists && S_ISDIR(st.st_mode)) return FailOpen(kAccessDenied);
  bool openExisting = creationDisposition == kOpenExisting || creationDisposition == kTruncateExisting;
  if (!exists) {
    Status missing = MissingStatus(host);
    if (missing == kPathNotFound) return FailOpen(kPathNotFound);
    if (openExisting) return FailOpen(kFileNotFound);
    // A name followed by a separator can be a directory, never a new file.
    if (located->windows.endsInSeparator) return FailOpen(kInvalidName);
  } else {
    if (creationDisposition == kCreateNew) return FailOpen(kFileExists);
    if (FileNamedAsDirectory(*located, st)) return FailOpen(kInvalidName);
    std::uint32_t stored = StoredAttributes(host);
    bool replaces = creationDisposition == kCreateAlways || creationDisposition == kTruncateExisting;
    if ((stored & kFileAttributeReadonly) && ((access & kShareAccessWrite) || replaces)) {
      return FailOpen(kAccessDenied);
    }
    // Replacing a hidden or system file needs the same attributes asked for.
    std::uint32_t guarded = stored & (kFileAttributeHidden | kFileAttributeSystem);
    if (replaces && (guarded & ~flagsAndAttributes)) return FailOpen(kAccessDenied);
  }

  // The descriptor always reads, so that it can hold the share-mode locks.
  int flags = O_CLOEXEC | ((access & kShareAccessWrite) ? O_RDWR : O_RDONLY);
  bool created = false;
  int fd = -1;
  if (!exists) {
    fd = open(host.c_str(), flags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      created = true;
    } else if (errno != EEXIST || creationDisposition == kCreateNew) {
      return FailOpen(errno == EEXIST ? kFileExists : StatusFromErrno(errno));
    }
  }
  if (fd < 0) {
    fd = open(host.c_str(), flags);
    if (fd < 0) return FailOpen(errno == ENOENT ? MissingStatus(host) : StatusFromErrno(errno));
  }
  if (!AcquireShare(fd, access, shareMode)) {
    Status status = GetLastError();
    close(fd);
    if (created) unlink(host.c_str());
    return FailOpen(status);
  }
  bool truncate = !created && (creationDisposition == kCreateAlways ||
                               creationDisposition == kTruncateExisting);
  if (truncate && ftruncate(fd, 0) != 0) {
    Status status = StatusFromErrno(errno);
    close(fd);
    return FailOpen(status);
  }
  if (created || creationDisposition == kCreateAlways) {
    // A failure here leaves the attributes unset; the file itself is usable.
    StoreAttributes(host, flagsAndAttributes);
  }
  Handle handle = RegisterObject(
      std::make_unique<OpenFile>(fd, std::u16string(fileName), host, access));
  bool found = !created && (creationDisposition == kOpenAlways || creationDisposition == kCreateAlways);
  SetLastError(found ? kAlreadyExists : kSuccess);
  return handle;
}

}  // namespace platform::posix
