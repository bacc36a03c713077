// Attributes, directories and deletion.
#include <unistd.h>

#include <cerrno>

#include "dos_attributes.h"
#include "fault.h"
#include "host_files.h"
#include "machine_gate.h"
#include "name_index.h"
#include "platform/files.h"
#include "share_modes.h"

namespace platform {

using posix::Fail;
using posix::Locate;
using posix::StatusFromErrno;

std::uint32_t GetFileAttributes(std::u16string_view fileName) {
  if (posix::Faulted(u"GetFileAttributes", fileName)) return kInvalidFileAttributes;
  auto located = Locate(fileName);
  if (!located) return kInvalidFileAttributes;
  if (!located->exists) {
    SetLastError(located->Missing());
    return kInvalidFileAttributes;
  }
  return posix::ReportedAttributes(located->host, located->st);
}

bool SetFileAttributes(std::u16string_view fileName, std::uint32_t attributes) {
  if (posix::Faulted(u"SetFileAttributes", fileName)) return false;
  auto located = Locate(fileName);
  if (!located) return false;
  if (!located->exists) return Fail(located->Missing());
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
  if (!located->exists) return Fail(located->Missing());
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
  const std::string& host = located->host;
  if (!located->exists) return Fail(located->Missing());
  if (S_ISDIR(located->st.st_mode)) return Fail(kAccessDenied);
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
  std::u16string full = machine->Resolve(fileName).Text();
  bool trailing = fileName.back() == u'\\' || fileName.back() == u'/';
  if (trailing && full.back() != u'\\') full += u'\\';
  return full;
}

}  // namespace platform
