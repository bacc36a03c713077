// Files of the package engine on the machine: an open platform file that
// writes whole buffers, and archive sources and sinks over one. Failed reads and writes
// are raised as FileException.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/unique_handle.h"
#include "toolkit/package/byte_stream.h"

namespace package {

class OwnedFile {
 public:
  OwnedFile() = default;
  // Opens with CreateFile; check IsOpen (the status is the last error).
  OwnedFile(std::u16string_view path, std::uint32_t access, std::uint32_t share, std::uint32_t disposition);

  bool IsOpen() const { return static_cast<bool>(handle_); }
  platform::Handle Get() const { return handle_.Get(); }
  void Close() { handle_.Reset(); }

  // All bytes or a FileException: the platform's cause, or disk full for a
  // short write.
  void WriteAll(const void* data, std::size_t size);

 private:
  platform::UniqueFileHandle handle_;
};

// Reads an open file from its current position to its end as it was when
// the source was made (the file is opened denying writers), and at any
// offset before that end.
class FileSource : public ByteSource {
 public:
  explicit FileSource(const OwnedFile& file);
  std::size_t Read(void* buffer, std::size_t size) override;
  std::uint64_t Remaining() override { return remaining_; }
  bool ReadsAtOffsets() const override { return true; }
  void Skip(std::uint64_t size) override;
  std::uint64_t Position() override { return position_; }
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t size) override;

 private:
  // Reads at the file's pointer, leaving position_ alone.
  std::size_t ReadHere(void* buffer, std::size_t size);
  void MoveTo(std::uint64_t offset);

  platform::Handle handle_;
  std::uint64_t position_ = 0;   // of the next Read
  std::uint64_t remaining_ = 0;  // from there to the end
};

class FileSink : public ByteSink {
 public:
  explicit FileSink(OwnedFile& file) : file_(file) {}
  void Write(const void* data, std::size_t size) override { file_.WriteAll(data, size); }

 private:
  OwnedFile& file_;
};

// The bytes of a file past its first `offset` (none when it is shorter), read
// with writers allowed; a FileException when it cannot be opened or read.
std::string ReadFileFrom(std::u16string_view path, std::uint64_t offset);

// The size of a file, or 0 when it cannot be opened.
std::uint64_t FileSizeOf(std::u16string_view path);

}  // namespace package
