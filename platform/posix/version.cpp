// Version information of files on the emulated machine, read from their PE
// version resource. The block handed out is the resource's VS_VERSIONINFO
// as stored, as version.dll hands it out; its size is the block's own.
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "files/open_file.h"
#include "platform/files.h"
#include "platform/pe_version.h"
#include "platform/version.h"
#include "real_calls.h"

namespace platform {
namespace {

struct HandleCloser {
  void operator()(Handle handle) const { CloseHandle(handle); }
};

// Opens the file as the loader opens a data file (reading, others may read
// too), so a missing or locked file fails with the statuses CreateFile gives.
std::optional<pe::Bytes> ReadVersionBlock(std::u16string_view fileName) {
  Handle handle = posix::OpenHostFile(fileName, kGenericRead, kFileShareRead, kOpenExisting, 0);
  if (handle == kInvalidHandleValue) return std::nullopt;
  std::unique_ptr<void, HandleCloser> owned(handle);
  int fd = posix::LookupObject<posix::OpenFile>(handle)->Fd();
  auto block = pe::VersionBlockOf([fd](std::uint64_t offset, std::size_t size, std::uint8_t* out) {
    while (size > 0) {
      ssize_t got = pread(fd, out, size, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      out += got;
      size -= static_cast<std::size_t>(got);
      offset += static_cast<std::uint64_t>(got);
    }
    return true;
  });
  if (!block) SetLastError(kResourceDataNotFound);
  return block;
}

}  // namespace

namespace real {

std::uint32_t GetFileVersionInfoSize(std::u16string_view fileName, std::uint32_t* handle) {
  if (handle) *handle = 0;
  auto block = ReadVersionBlock(fileName);
  return block ? static_cast<std::uint32_t>(block->size()) : 0;
}

bool GetFileVersionInfo(std::u16string_view fileName, std::uint32_t, std::uint32_t length, void* data) {
  if (!data) {
    SetLastError(kInvalidParameter);
    return false;
  }
  auto block = ReadVersionBlock(fileName);
  if (!block) return false;
  if (pe::CopyVersionBlock(*block, data, length) == 0) {
    SetLastError(kInsufficientBuffer);
    return false;
  }
  return true;
}

}  // namespace real

bool VerQueryValue(const void* block, std::u16string_view subBlock, const void** buffer,
                   std::uint32_t* length) {
  if (!block || !buffer) {
    SetLastError(kInvalidParameter);
    return false;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(block);
  auto value = pe::FindBlockNode({bytes, pe::BlockLength(block)}, subBlock);
  if (!value) {
    SetLastError(kResourceTypeNotFound);
    return false;
  }
  *buffer = bytes + value->offset;
  if (length) *length = static_cast<std::uint32_t>(value->text ? value->size / 2 : value->size);
  return true;
}

}  // namespace platform
