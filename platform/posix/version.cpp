// Version information of files on the emulated machine, read from their PE
// version resource. The block handed out is the resource's VS_VERSIONINFO
// as stored, as version.dll hands it out; its size is the block's own.
#include <sys/stat.h>

#include <cerrno>

#include "machine.h"
#include "platform/pe_version.h"
#include "platform/version.h"

namespace platform {
namespace {

// The host file of a Windows file name, or nothing with the status Win32
// gives for the name (a directory cannot be opened as a file).
std::optional<std::string> ExistingHostFile(std::u16string_view fileName) {
  const auto* machine = posix::CurrentMachine();
  std::optional<std::string> host;
  if (machine) host = machine->HostPath(fileName);
  if (!host) {
    SetLastError(kPathNotFound);
    return std::nullopt;
  }
  struct stat info {};
  if (stat(host->c_str(), &info) != 0) {
    int error = errno;
    bool inMissingDirectory = error == ENOTDIR;
    if (error == ENOENT) {
      std::string parent = host->substr(0, host->find_last_of('/') + 1);
      struct stat parentInfo {};
      inMissingDirectory = stat(parent.c_str(), &parentInfo) != 0 || !S_ISDIR(parentInfo.st_mode);
    }
    SetLastError(error == EACCES ? kAccessDenied
                 : inMissingDirectory ? kPathNotFound
                                      : kFileNotFound);
    return std::nullopt;
  }
  if (S_ISDIR(info.st_mode)) {
    SetLastError(kAccessDenied);
    return std::nullopt;
  }
  return host;
}

std::optional<pe::Bytes> ReadVersionBlock(std::u16string_view fileName) {
  auto host = ExistingHostFile(fileName);
  if (!host) return std::nullopt;
  bool opened = false;
  auto block = pe::VersionBlockOfFile(*host, &opened);
  if (!block) SetLastError(opened ? kResourceDataNotFound : kAccessDenied);
  return block;
}

std::uint32_t RealGetFileVersionInfoSize(std::u16string_view fileName, std::uint32_t* handle) {
  if (handle) *handle = 0;
  auto block = ReadVersionBlock(fileName);
  return block ? static_cast<std::uint32_t>(block->size()) : 0;
}

bool RealGetFileVersionInfo(std::u16string_view fileName, std::uint32_t, std::uint32_t length,
                            void* data) {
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

}  // namespace

VersionOperations RealVersion() { return {&RealGetFileVersionInfoSize, &RealGetFileVersionInfo}; }

bool VerQueryValue(const void* block, std::u16string_view subBlock, const void** buffer,
                   std::uint32_t* length) {
  if (!block || !buffer) {
    SetLastError(kInvalidParameter);
    return false;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(block);
  auto value = pe::FindBlockValue({bytes, pe::BlockLength(block)}, subBlock);
  if (!value) {
    SetLastError(kResourceTypeNotFound);
    return false;
  }
  *buffer = bytes + value->offset;
  if (length) *length = static_cast<std::uint32_t>(value->text ? value->size / 2 : value->size);
  return true;
}

}  // namespace platform
