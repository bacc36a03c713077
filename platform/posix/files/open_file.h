// Open files: the object behind a file handle, and CreateFile without the
// fault hook for the platform's own use (CopyFile, profiles, ...).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "../kernel_objects.h"
#include "../unique_fd.h"
#include "host_files.h"

namespace platform::posix {

class OpenFile : public KernelObject {
 public:
  OpenFile(int fd, std::u16string path, std::string host, std::uint32_t access, bool volume = false)
      : fd_(fd), path_(std::move(path)), host_(std::move(host)), access_(access), volume_(volume) {}

  int Fd() const { return fd_.Get(); }
  const std::u16string& Path() const { return path_; }
  const std::string& Host() const { return host_; }
  bool CanRead() const;
  bool CanWrite() const;
  // A drive opened as a volume ("\\.\C:"): its flush is the whole file
  // system's.
  bool IsVolume() const { return volume_; }

 private:
  UniqueFd fd_;          // closing it ends the share-mode locks it holds
  std::u16string path_;  // as the caller gave it
  std::string host_;
  std::uint32_t access_;  // ShareAccess bits
  bool volume_;
};

// CreateFile of a path the caller has located (under the gate, which it
// holds until this returns).
Handle OpenLocatedFile(const LocatedPath& located, std::u16string_view fileName,
                       std::uint32_t desiredAccess, std::uint32_t shareMode,
                       std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes);

Handle OpenHostFile(std::u16string_view fileName, std::uint32_t desiredAccess,
                    std::uint32_t shareMode, std::uint32_t creationDisposition,
                    std::uint32_t flagsAndAttributes);

}  // namespace platform::posix
