// Attributes, directories and deletion.
#include <unistd.h>

#include <cerrno>

#include "dos_attributes.h"
#include "fault.h"
#include "host_files.h"
#include "platform/files.h"
#include "share_modes.h"

namespace platform {

using posix::AbsentDeviceStatus;
using posix::DosDevice;
using posix::Fail;
using posix::HostStat;
using posix::Locate;
using posix::MissingStatus;
using posix::StatusFromErrno;

std::uint32_t GetFileAttributes(std::u16string_view fileName) {
  if (posix::Faulted(u"GetFileAttributes", fileName)) return kInvalidFileAttributes;
  auto located = Locate(fileName);
  if (!located) return kInvalidFileAttributes;
  if (located->device != DosDevice::kNone) return kFileAttributeArchive;
  struct stat st{};
  if (!HostStat(located->host, &st)) {
    SetLastError(MissingStatus(located->host));
    return kInvalidFileAttributes;
  }
  if (posix::FileNamedAsDirectory(*located, st)) {
    SetLastError(kPathNotFound);
    return kInvalidFileAttributes;
  }
  return posix::ReportedAttributes(located->host, st);
}

bool SetFileAttributes(std::u16string_view fileName, std::uint32_t attributes) {
  if (posix::Faulted(u"SetFileAttributes", fileName)) return false;
  auto located = Locate(fileName);
  if (!located) return false;
  if (located->device == DosDevice::kNull) return Fail(kAccessDenied);
  if (located->device != DosDevice::kNone) return Fail(AbsentDeviceStatus(located->device));
  struct stat st{};
  if (!HostStat(located->host, &st)) return Fail(MissingStatus(located->host));
  if (!posix::StoreAttributes(located->host, attributes)) {
    return Fail(errno == ENOTSUP ? kNotSupported : StatusFromErrno(errno));
  }
  return true;
}

bool CreateDirectory(std::u16string_view pathName) {
  if (posix::Faulted(u"CreateDirectory", pathName)) return false;
  auto located = Locate(pathName);
  if (!located) return false;
  // Wine's CreateDirectory opens the null device and succeeds.
  if (located->device == DosDevice::kNull) return true;
  if (located->device != DosDevice::kNone) return Fail(AbsentDeviceStatus(located->device));
  struct stat st{};
  if (HostStat(located->host, &st)) return Fail(kAlreadyExists);
  if (MissingStatus(located->host) == kPathNotFound) return Fail(kPathNotFound);
  if (mkdir(located->host.c_str(), 0777) != 0) return Fail(StatusFromErrno(errno));
  return true;
}

bool RemoveDirectory(std::u16string_view pathName) {
  if (posix::Faulted(u"RemoveDirectory", pathName)) return false;
  auto located = Locate(pathName);
  if (!located) return false;
  if (located->windows.components.empty()) return Fail(kAccessDenied);  // a drive's root
  if (located->device == DosDevice::kNull) return Fail(kInvalidHandle);
  if (located->device != DosDevice::kNone) return Fail(AbsentDeviceStatus(located->device));
  struct stat st{};
  if (!HostStat(located->host, &st)) return Fail(MissingStatus(located->host));
  if (posix::FileNamedAsDirectory(*located, st)) return Fail(kInvalidName);
  if (!S_ISDIR(st.st_mode)) return Fail(kDirectory);
  if (posix::StoredAttributes(located->host) & kFileAttributeReadonly) return Fail(kAccessDenied);
  if (rmdir(located->host.c_str()) != 0) {
    return Fail(errno == EEXIST ? kDirNotEmpty : StatusFromErrno(errno));
  }
  return true;
}

bool DeleteFile(std::u16string_view fileName) {
  if (posix::Faulted(u"DeleteFile", fileName)) return false;
  auto located = Locate(fileName);
  if (!located) return false;
  if (located->device == DosDevice::kNull) return Fail(kInvalidParameter);
  if (located->device != DosDevice::kNone) return Fail(AbsentDeviceStatus(located->device));
  const std::string& host = located->host;
  struct stat st{};
  if (!HostStat(host, &st)) return Fail(MissingStatus(host));
  if (S_ISDIR(st.st_mode)) return Fail(kAccessDenied);
  if (posix::FileNamedAsDirectory(*located, st)) return Fail(kInvalidName);
  if (posix::StoredAttributes(host) & kFileAttributeReadonly) return Fail(kAccessDenied);
  if (posix::ShareRefuses(host, posix::kShareAccessDelete)) return false;
  if (unlink(host.c_str()) != 0) return Fail(StatusFromErrno(errno));
  return true;
}

std::u16string GetFullPathName(std::u16string_view fileName) {
  const auto* machine = posix::CurrentMachine();
  if (!machine || fileName.empty()) {
    SetLastError(kPathNotFound);
    return {};
  }
  posix::WindowsPath resolved = machine->Resolve(fileName);
  if (!resolved.endsInSeparator && !resolved.components.empty() &&
      posix::DosDeviceOf(resolved.components.back()) != DosDevice::kNone) {
    std::u16string_view name = resolved.components.back();
    name = name.substr(0, name.find(u'.'));
    while (name.back() == u' ') name.remove_suffix(1);
    return u"\\\\.\\" + std::u16string(name);  // the device itself, as in \\.\nul
  }
  std::u16string full = resolved.Text();
  bool trailing = fileName.back() == u'\\' || fileName.back() == u'/';
  if (trailing && full.back() != u'\\') full += u'\\';
  return full;
}

}  // namespace platform
