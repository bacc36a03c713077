#include "host_files.h"

#include <fcntl.h>

#include <cerrno>

#include "name_index.h"
#include "platform/text.h"

namespace platform::posix {
namespace {

constexpr std::size_t kMaxComponent = 255;

bool IsBadNameCharacter(char16_t c, bool allowWildcards) {
  if (c < 0x20) return true;
  switch (c) {
    case u'<': case u'>': case u':': case u'"': case u'|':
      return true;
    case u'*': case u'?':
      return !allowWildcards;
    default:
      return false;
  }
}

}  // namespace

std::optional<LocatedPath> Locate(std::u16string_view path, bool allowWildcards) {
  const Machine* machine = CurrentMachine();
  if (!machine || path.empty()) {
    SetLastError(kPathNotFound);
    return std::nullopt;
  }
  LocatedPath located;
  located.windows = machine->Resolve(path);
  if (located.windows.network) {
    SetLastError(kBadNetPath);
    return std::nullopt;
  }
  const auto& components = located.windows.components;
  for (std::size_t i = 0; i < components.size(); ++i) {
    bool wildcardsHere = allowWildcards && i + 1 == components.size();
    for (char16_t c : components[i]) {
      if (IsBadNameCharacter(c, wildcardsHere)) {
        SetLastError(kInvalidName);
        return std::nullopt;
      }
    }
    if (components[i].size() > kMaxComponent) {
      SetLastError(kFilenameExcedRange);
      return std::nullopt;
    }
  }
  const Drive* drive = located.windows.drive ? machine->FindDrive(located.windows.drive) : nullptr;
  if (!drive) {
    SetLastError(kPathNotFound);
    return std::nullopt;
  }
  HostLookup lookup = FindHostPath(drive->hostDirectory, components);
  located.host = std::move(lookup.host);
  located.exists = lookup.exists;
  located.parentIsDirectory = lookup.parentIsDirectory;
  located.st = lookup.st;
  located.directory = std::move(lookup.directory);
  if (!components.empty() && !located.windows.endsInSeparator && located.parentIsDirectory) {
    located.device = DosDeviceOf(components.back());
  }
  return located;
}

Status AbsentDeviceStatus(DosDevice device) {
  return device == DosDevice::kConsole ? kInvalidHandle : kFileNotFound;
}

std::string LocatedPath::HostDirectory() const { return HostParent(host); }

LocatedPath::At LocatedPath::HostAt() const {
  const int fd = directory.Fd();
  if (fd == AT_FDCWD) return {AT_FDCWD, host.c_str()};
  return {fd, host.c_str() + host.find_last_of('/') + 1};
}

std::string HostParent(const std::string& host) {
  std::size_t slash = host.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return host.substr(0, slash);
}

bool HostStat(const std::string& host, struct stat* st) { return stat(host.c_str(), st) == 0; }

Status MissingStatus(const std::string& host) {
  struct stat st{};
  if (!HostStat(HostParent(host), &st) || !S_ISDIR(st.st_mode)) return kPathNotFound;
  return kFileNotFound;
}

Status StatusFromErrno(int error) {
  switch (error) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return kAccessDenied;
    case EEXIST: return kAlreadyExists;
    case ENOTEMPTY: return kDirNotEmpty;
    case ENOSPC:
    case EDQUOT: return kDiskFull;
    case ENAMETOOLONG: return kFilenameExcedRange;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EXDEV: return kNotSameDevice;
    case EBUSY:
    case ETXTBSY: return kSharingViolation;
    case ENOMEM: return kNotEnoughMemory;
    case EIO: return kWriteFault;
    case EINVAL: return kInvalidParameter;
    case ENOEXEC: return kBadExeFormat;
    default: return kAccessDenied;
  }
}

}  // namespace platform::posix
