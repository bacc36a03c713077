#include "open_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "dos_attributes.h"
#include "host_files.h"
#include "machine_gate.h"
#include "name_index.h"
#include "platform/files.h"
#include "share_modes.h"
#include "throwaway_copy.h"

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

// "\\.\X:": the volume of drive X, or nothing for any other name.
std::optional<char> VolumeLetter(std::u16string_view fileName) {
  if (fileName.size() != 6 || fileName.substr(0, 4) != u"\\\\.\\" || fileName[5] != u':') return std::nullopt;
  char16_t letter = fileName[4];
  if (letter >= u'a' && letter <= u'z') letter = static_cast<char16_t>(letter - u'a' + u'A');
  if (letter < u'A' || letter > u'Z') return std::nullopt;
  return static_cast<char>(letter);
}

// A volume opens as the drive's root directory on the host; only its flush
// does anything (syncfs), as reading and writing raw sectors has no meaning
// on an emulated drive.
Handle OpenVolume(char letter, std::u16string_view fileName, std::uint32_t desiredAccess,
                  std::uint32_t creationDisposition) {
  const Machine* machine = CurrentMachine();
  const Drive* drive = machine ? machine->FindDrive(letter) : nullptr;
  if (!drive) return FailOpen(kFileNotFound);
  if (creationDisposition != kOpenExisting) return FailOpen(kAccessDenied);
  int fd = open(drive->hostDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return FailOpen(StatusFromErrno(errno));
  Handle handle = RegisterObject(std::make_unique<OpenFile>(fd, std::u16string(fileName), drive->hostDirectory,
                                                            ShareAccessOf(desiredAccess), true));
  SetLastError(kSuccess);
  return handle;
}

}  // namespace

bool OpenFile::CanRead() const { return access_ & kShareAccessRead; }
bool OpenFile::CanWrite() const { return access_ & kShareAccessWrite; }

Handle OpenLocatedFile(const LocatedPath& located, std::u16string_view fileName,
                       std::uint32_t desiredAccess, std::uint32_t shareMode,
                       std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes) {
  if (creationDisposition < kCreateNew || creationDisposition > kTruncateExisting) {
    return FailOpen(kInvalidParameter);
  }
  std::uint32_t access = ShareAccessOf(desiredAccess);
  if (creationDisposition == kTruncateExisting && !(access & kShareAccessWrite)) {
    return FailOpen(kInvalidParameter);
  }
  if (located.device == DosDevice::kNull) return OpenNullDevice(fileName, access, creationDisposition);
  if (located.device != DosDevice::kNone) return FailOpen(AbsentDeviceStatus(located.device));
  GateHold gate;
  const std::string& host = located.host;
  bool exists = located.exists;
  bool replaces = creationDisposition == kCreateAlways || creationDisposition == kTruncateExisting;
  std::uint32_t stored = 0;  // the attributes of an existing file, read when they matter
  if (exists && S_ISDIR(located.st.st_mode)) {
    return FailOpen(creationDisposition == kCreateNew ? kFileExists : kAccessDenied);
  }
  if (!exists) {
    if (!located.parentIsDirectory) return FailOpen(kPathNotFound);
    if (creationDisposition == kOpenExisting || creationDisposition == kTruncateExisting) {
      return FailOpen(kFileNotFound);
    }
    // A name followed by a separator can be a directory, never a new file.
    if (located.windows.endsInSeparator) return FailOpen(kInvalidName);
  } else {
    if (creationDisposition == kCreateNew) return FailOpen(kFileExists);
    if (FileNamedAsDirectory(located, located.st)) return FailOpen(kInvalidName);
    if ((access & kShareAccessWrite) || replaces) stored = StoredAttributes(host);
    if ((stored & kFileAttributeReadonly) && ((access & kShareAccessWrite) || replaces)) {
      return FailOpen(kAccessDenied);
    }
    // Replacing a hidden or system file needs the same attributes asked for.
    std::uint32_t guarded = stored & (kFileAttributeHidden | kFileAttributeSystem);
    if (replaces && (guarded & ~flagsAndAttributes)) return FailOpen(kAccessDenied);
  }

  // A file a preview's copy shares with its machine is never opened there.
  if (exists && located.st.st_nlink > 1 && !OwnBorrowedFile(host)) return kInvalidHandleValue;

  // The descriptor always reads, so that it can hold the share-mode locks;
  // it writes too when the open empties the file (CREATE_ALWAYS needs no
  // write access), though the handle does not.
  int flags = O_CLOEXEC | ((access & kShareAccessWrite) || replaces ? O_RDWR : O_RDONLY);
  bool created = false;
  int fd = -1;
  std::optional<DirectoryChange> change;
  const LocatedPath::At at = located.HostAt();
  if (!exists) {
    change.emplace(located.HostDirectory());
    fd = openat(at.directory, at.name, flags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      created = true;
      change->Added(HostBaseName(host));
    } else if (errno != EEXIST || creationDisposition == kCreateNew) {
      return FailOpen(errno == EEXIST ? kFileExists : StatusFromErrno(errno));
    }
  }
  if (fd < 0) {
    fd = openat(at.directory, at.name, flags);
    if (fd < 0) return FailOpen(errno == ENOENT ? MissingStatus(host) : StatusFromErrno(errno));
  }
  if (!AcquireShare(fd, access, shareMode, created)) {
    Status status = GetLastError();
    close(fd);
    if (created && unlink(host.c_str()) == 0) change->Removed(HostBaseName(host));
    return FailOpen(status);
  }
  bool truncate = !created && replaces;
  if (truncate && ftruncate(fd, 0) != 0) {
    Status status = StatusFromErrno(errno);
    close(fd);
    return FailOpen(status);
  }
  // A new file has no attributes yet, and a replaced one keeps none it is
  // not given: only a change is written. A failure here leaves the
  // attributes unset; the file itself is usable.
  std::uint32_t wanted = flagsAndAttributes & kStoredAttributeMask;
  bool attributesChange = created ? wanted != 0 : creationDisposition == kCreateAlways && wanted != stored;
  if (attributesChange) StoreAttributes(host, flagsAndAttributes);
  Handle handle = RegisterObject(
      std::make_unique<OpenFile>(fd, std::u16string(fileName), host, access));
  bool found = !created && (creationDisposition == kOpenAlways || creationDisposition == kCreateAlways);
  SetLastError(found ? kAlreadyExists : kSuccess);
  return handle;
}

Handle OpenHostFile(std::u16string_view fileName, std::uint32_t desiredAccess,
                    std::uint32_t shareMode, std::uint32_t creationDisposition,
                    std::uint32_t flagsAndAttributes) {
  if (auto letter = VolumeLetter(fileName)) return OpenVolume(*letter, fileName, desiredAccess, creationDisposition);
  GateHold gate;
  auto located = Locate(fileName);
  if (!located) return kInvalidHandleValue;
  return OpenLocatedFile(*located, fileName, desiredAccess, shareMode, creationDisposition,
                         flagsAndAttributes);
}

}  // namespace platform::posix
