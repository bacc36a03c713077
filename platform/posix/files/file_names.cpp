// Attributes, directories and deletion.
#include <unistd.h>

#include <cerrno>

#include "dos_attributes.h"
#include "fault.h"
#include "host_files.h"
#include "machine_gate.h"
#include "name_index.h"
#include "platform/files.h"
#include "platform/text.h"
#include "share_modes.h"

namespace platform {

using posix::AbsentDeviceStatus;
using posix::DosDevice;
using posix::Fail;
using posix::Locate;
using posix::StatusFromErrno;

std::uint32_t GetFileAttributes(std::u16string_view fileName) {
  if (posix::Faulted(u"GetFileAttributes", fileName)) return kInvalidFileAttributes;
  auto located = Locate(fileName);
  if (!located) return kInvalidFileAttributes;
  if (located->device != DosDevice::kNone) return kFileAttributeArchive;
  if (!located->exists) {
    SetLastError(located->Missing());
    return kInvalidFileAttributes;
  }
  if (posix::FileNamedAsDirectory(*located, located->st)) {
    SetLastError(kPathNotFound);
    return kInvalidFileAttributes;
  }
  return posix::ReportedAttributes(located->host, located->st);
}

bool SetFileAttributes(std::u16string_view fileName, std::uint32_t attributes) {
  if (posix::Faulted(u"SetFileAttributes", fileName)) return false;
  auto located = Locate(fileName);
  if (!located) return false;
  if (located->device == DosDevice::kNull) return Fail(kAccessDenied);
  if (located->device != DosDevice::kNone) return Fail(AbsentDeviceStatus(located->device));
  if (!located->exists) return Fail(located->Missing());
  if (posix::FileNamedAsDirectory(*located, located->st)) return Fail(kInvalidName);
  if (!posix::StoreAttributes(located->host, attributes)) {
    return Fail(errno == ENOTSUP ? kNotSupported : StatusFromErrno(errno));
  }
  return true;
}

bool CreateDirectory(std::u16string_view pathName) {
  if (posix::Faulted(u"CreateDirectory", pathName)) return false;
  posix::GateHold gate;
  auto located = Locate(pathName);
  if (!located) return false;
  // Wine's CreateDirectory opens the null device and succeeds.
  if (located->device == DosDevice::kNull) return true;
  if (located->device != DosDevice::kNone) return Fail(AbsentDeviceStatus(located->device));
  if (located->exists) return Fail(kAlreadyExists);
  if (!located->parentIsDirectory) return Fail(kPathNotFound);
  posix::DirectoryChange change(located->HostDirectory());
  if (mkdir(located->host.c_str(), 0777) != 0) return Fail(StatusFromErrno(errno));
  change.Added(posix::HostBaseName(located->host));
  return true;
}

bool RemoveDirectory(std::u16string_view pathName) {
  if (posix::Faulted(u"RemoveDirectory", pathName)) return false;
  posix::GateHold gate;
  auto located = Locate(pathName);
  if (!located) return false;
  if (located->windows.components.empty()) return Fail(kAccessDenied);  // a drive's root
  if (located->device == DosDevice::kNull) return Fail(kInvalidHandle);
  if (located->device != DosDevice::kNone) return Fail(AbsentDeviceStatus(located->device));
  if (!located->exists) return Fail(located->Missing());
  if (posix::FileNamedAsDirectory(*located, located->st)) return Fail(kInvalidName);
  if (!S_ISDIR(located->st.st_mode)) return Fail(kDirectory);
  if (posix::StoredAttributes(located->host) & kFileAttributeReadonly) return Fail(kAccessDenied);
  posix::DirectoryChange change(located->HostDirectory());
  if (rmdir(located->host.c_str()) != 0) {
    return Fail(errno == EEXIST ? kDirNotEmpty : StatusFromErrno(errno));
  }
  change.Removed(posix::HostBaseName(located->host));
  return true;
}

bool DeleteFile(std::u16string_view fileName) {
  if (posix::Faulted(u"DeleteFile", fileName)) return false;
  posix::GateHold gate;
  auto located = Locate(fileName);
  if (!located) return false;
  if (located->device == DosDevice::kNull) return Fail(kInvalidParameter);
  if (located->device != DosDevice::kNone) return Fail(AbsentDeviceStatus(located->device));
  const std::string& host = located->host;
  if (!located->exists) return Fail(located->Missing());
  if (S_ISDIR(located->st.st_mode)) return Fail(kAccessDenied);
  if (posix::FileNamedAsDirectory(*located, located->st)) return Fail(kInvalidName);
  if (posix::StoredAttributes(host) & kFileAttributeReadonly) return Fail(kAccessDenied);
  if (posix::ShareRefuses(host, posix::kShareAccessDelete)) return false;
  posix::DirectoryChange change(located->HostDirectory());
  if (unlink(host.c_str()) != 0) return Fail(StatusFromErrno(errno));
  change.Removed(posix::HostBaseName(host));
  return true;
}

std::u16string GetFullPathName(std::u16string_view fileName) {
  const auto* machine = posix::CurrentMachine();
  if (!machine || fileName.empty()) {
    SetLastError(kPathNotFound);
    return {};
  }
  // A namespace prefix stays, and what follows it is resolved as any path.
  std::u16string_view prefix = posix::NamespacePrefix(fileName) ? fileName.substr(0, 4) : u"";
  std::u16string_view path = fileName.substr(prefix.size());
  if (path.empty()) return std::u16string(fileName);
  posix::WindowsPath resolved = machine->Resolve(path);
  if (prefix.empty() && !resolved.endsInSeparator && !resolved.components.empty() &&
      posix::DosDeviceOf(resolved.components.back()) != DosDevice::kNone) {
    std::u16string_view name = resolved.components.back();
    name = name.substr(0, name.find(u'.'));
    while (name.back() == u' ') name.remove_suffix(1);
    return u"\\\\.\\" + std::u16string(name);  // the device itself, as in \\.\nul
  }
  std::u16string full = resolved.Text();
  // The drive letter keeps the case it was given in.
  if (path.size() >= 2 && path[1] == u':' && !full.empty() && FoldCase(path[0]) == full[0]) full[0] = path[0];
  // A separator ends the full path when the path ends in one, or in a name
  // of periods and blanks only, which goes ("C:\a\..." is "C:\a\").
  std::u16string_view last = path.substr(path.find_last_of(u"\\/") + 1);
  bool vanished =
      !last.empty() && last != u"." && last != u".." && last.find_first_not_of(u". ") == std::u16string_view::npos;
  bool trailing = path.back() == u'\\' || path.back() == u'/' || vanished;
  if (trailing && full.back() != u'\\') full += u'\\';
  return std::u16string(prefix) + full;
}

}  // namespace platform
