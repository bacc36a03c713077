// Attributes, directories and deletion.
#include <unistd.h>

#include <cerrno>

#include "dos_attributes.h"
#include "fault.h"
#include "host_files.h"
#include "platform/files.h"
#include "share_modes.h"

namespace platform {

using posix::Fail;
using posix::HostStat;
using posix::Locate;
using posix::MissingStatus;
using posix::StatusFromErrno;

std::uint32_t GetFileAttributes(std::u16string_view fileName) {
  if (posix::Faulted(u"GetFileAttributes", fileName)) return kInvalidFileAttributes;
  auto located = Locate(fileName);
  if (!located) return kInvalidFileAttributes;
  struct stat st{};
  if (!HostStat(located->host, &st)) {
    SetLastError(MissingStatus(located->host));
    return kInvalidFileAttributes;
  }
  return posix::ReportedAttributes(located->host, st);
}

bool SetFileAttributes(std::u16string_view fileName, std::uint32_t attributes) {
  if (posix::Faulted(u"SetFileAttributes", fileName)) return false;
  auto located = Locate(fileName);
  if (!located) return false;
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
  struct stat st{};
  if (!HostStat(located->host, &st)) return Fail(MissingStatus(located->host));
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
  const std::string& host = located->host;
  struct stat st{};
  if (!HostStat(host, &st)) return Fail(MissingStatus(host));
  if (S_ISDIR(st.st_mode)) return Fail(kAccessDenied);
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
  std::u16string full = machine->Resolve(fileName).Text();
  bool trailing = fileName.back() == u'\\' || fileName.back() == u'/';
  if (trailing && full.back() != u'\\') full += u'\\';
  return full;
}

}  // namespace platform
