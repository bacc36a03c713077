#include <cerrno>
#include <cstdio>

#include "machine.h"
#include "platform/files.h"

namespace platform {

std::unique_ptr<AppendStream> AppendStream::Open(std::u16string_view path) {
  const auto* machine = posix::CurrentMachine();
  if (!machine) {
    SetLastError(kPathNotFound);
    return nullptr;
  }
  auto host = machine->HostPath(path);
  if (!host) {
    SetLastError(kPathNotFound);
    return nullptr;
  }
  std::FILE* file = std::fopen(host->c_str(), "ab");
  if (!file) {
    // CreateFile refuses a directory or a protected file with access denied;
    // a missing folder on the way is path not found.
    bool refused = errno == EISDIR || errno == EACCES || errno == EPERM || errno == EROFS;
    SetLastError(refused ? kAccessDenied : kPathNotFound);
    return nullptr;
  }
  return std::unique_ptr<AppendStream>(new AppendStream(file));
}

}  // namespace platform
