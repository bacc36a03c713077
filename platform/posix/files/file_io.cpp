// CreateFile and the calls on an open file.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "fault.h"
#include "host_files.h"
#include "open_file.h"
#include "platform/files.h"
#include "throwaway_copy.h"

namespace platform {

using posix::Fail;
using posix::LookupObject;
using posix::OpenFile;
using posix::StatusFromErrno;

Handle CreateFile(std::u16string_view fileName, std::uint32_t desiredAccess,
                  std::uint32_t shareMode, std::uint32_t creationDisposition,
                  std::uint32_t flagsAndAttributes) {
  if (posix::Faulted(u"CreateFile", fileName)) return kInvalidHandleValue;
  return posix::OpenHostFile(fileName, desiredAccess, shareMode, creationDisposition,
                             flagsAndAttributes);
}

bool ReadFile(Handle file, void* buffer, std::uint32_t bytesToRead, std::uint32_t* bytesRead) {
  if (bytesRead) *bytesRead = 0;
  auto* open = LookupObject<OpenFile>(file);
  if (!open) return false;
  if (!open->CanRead()) return Fail(kAccessDenied);
  if (posix::Faulted(u"ReadFile", open->Path())) return false;
  std::uint32_t total = 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (total < bytesToRead) {
    ssize_t n = read(open->Fd(), bytes + total, bytesToRead - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (bytesRead) *bytesRead = total;
      return Fail(errno == EIO ? kReadFault : StatusFromErrno(errno));
    }
    if (n == 0) break;
    total += static_cast<std::uint32_t>(n);
  }
  if (bytesRead) *bytesRead = total;
  SetLastError(kSuccess);
  return true;
}

bool WriteFile(Handle file, const void* buffer, std::uint32_t bytesToWrite,
               std::uint32_t* bytesWritten) {
  if (bytesWritten) *bytesWritten = 0;
  auto* open = LookupObject<OpenFile>(file);
  if (!open) return false;
  if (!open->CanWrite()) return Fail(kAccessDenied);
  if (posix::Faulted(u"WriteFile", open->Path())) return false;
  std::uint32_t total = 0;
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  while (total < bytesToWrite) {
    ssize_t n = write(open->Fd(), bytes + total, bytesToWrite - total);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (bytesWritten) *bytesWritten = total;
      return Fail(n == 0 ? kDiskFull : StatusFromErrno(errno));
    }
    total += static_cast<std::uint32_t>(n);
  }
  if (bytesWritten) *bytesWritten = total;
  SetLastError(kSuccess);
  return true;
}

std::uint32_t SetFilePointer(Handle file, std::int32_t distance, std::int32_t* distanceHigh,
                             std::uint32_t moveMethod) {
  auto* open = LookupObject<OpenFile>(file);
  if (!open) return kInvalidSetFilePointer;
  std::int64_t move = distance;
  if (distanceHigh) {
    move = static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(*distanceHigh)) << 32) |
                                     static_cast<std::uint32_t>(distance));
  }
  int whence = moveMethod == kFileBegin ? SEEK_SET : moveMethod == kFileCurrent ? SEEK_CUR
             : moveMethod == kFileEnd ? SEEK_END : -1;
  if (whence < 0) {
    SetLastError(kInvalidParameter);
    return kInvalidSetFilePointer;
  }
  // One seek: the host refuses a position before the start (EINVAL) and
  // leaves the pointer where it was, as Windows does.
  off_t position = lseek(open->Fd(), static_cast<off_t>(move), whence);
  if (position < 0) {
    SetLastError(errno == EINVAL ? kNegativeSeek : StatusFromErrno(errno));
    return kInvalidSetFilePointer;
  }
  auto value = static_cast<std::uint64_t>(position);
  if (distanceHigh) *distanceHigh = static_cast<std::int32_t>(value >> 32);
  SetLastError(kSuccess);
  return static_cast<std::uint32_t>(value);
}

bool SetEndOfFile(Handle file) {
  auto* open = LookupObject<OpenFile>(file);
  if (!open) return false;
  if (!open->CanWrite()) return Fail(kAccessDenied);
  if (posix::Faulted(u"SetEndOfFile", open->Path())) return false;
  off_t position = lseek(open->Fd(), 0, SEEK_CUR);
  if (position < 0 || ftruncate(open->Fd(), position) != 0) return Fail(StatusFromErrno(errno));
  return true;
}

bool FlushFileBuffers(Handle file) {
  auto* open = LookupObject<OpenFile>(file);
  if (!open) return false;
  if (!open->CanWrite()) return Fail(kAccessDenied);
  if (posix::Faulted(u"FlushFileBuffers", open->Path())) return false;
  if (posix::IsThrowawayCopy()) return true;  // a copy that is thrown away needs no disk
  // Never under the gate: other processes of the machine do not wait for
  // this one's disk.
  if (open->IsVolume() ? syncfs(open->Fd()) != 0 : fsync(open->Fd()) != 0) return Fail(StatusFromErrno(errno));
  return true;
}

std::uint32_t GetFileSize(Handle file, std::uint32_t* fileSizeHigh) {
  auto* open = LookupObject<OpenFile>(file);
  if (!open) return kInvalidFileSize;
  struct stat st{};
  if (fstat(open->Fd(), &st) != 0) {
    SetLastError(StatusFromErrno(errno));
    return kInvalidFileSize;
  }
  auto size = static_cast<std::uint64_t>(st.st_size);
  if (fileSizeHigh) *fileSizeHigh = static_cast<std::uint32_t>(size >> 32);
  SetLastError(kSuccess);
  return static_cast<std::uint32_t>(size);
}

}  // namespace platform
