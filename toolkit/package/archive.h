// The serialization archive the package format is written in: a buffered
// stream of little-endian integers, byte counts (ArchiveCount) and strings
// (ArchiveString), opened either for loading or for storing.
//
// Counts that come from the stream are checked against the bytes that
// remain before anything is allocated, so a malformed length ends the read
// with the end-of-file error instead of exhausting memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/package/byte_stream.h"
#include "toolkit/package/package_errors.h"

namespace package {

class Archive {
 public:
  static constexpr std::size_t kDefaultBufferSize = 4096;

  explicit Archive(ByteSource& source, std::size_t bufferSize = kDefaultBufferSize);
  explicit Archive(ByteSink& sink, std::size_t bufferSize = kDefaultBufferSize);
  // Never flushes: a storing archive is finished with Flush.
  ~Archive() = default;
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  bool IsLoading() const { return source_ != nullptr; }
  bool IsStoring() const { return sink_ != nullptr; }

  // Loading. Each raises ArchiveException::kEndOfFile when the stream ends
  // inside the value.
  std::uint8_t ReadU8();
  std::uint16_t ReadU16();
  std::uint32_t ReadU32();
  std::int32_t ReadI32() { return static_cast<std::int32_t>(ReadU32()); }
  std::uint32_t ReadCount();
  // Accepts the wide form and the 8-bit (ANSI code page) form.
  std::u16string ReadString();
  // Reads up to `size` bytes; fewer only at the end of the stream.
  std::size_t Read(void* buffer, std::size_t size);
  // Raises the end-of-file error unless `size` more bytes can be read.
  void Require(std::uint64_t size);
  std::uint64_t Remaining();
  // Whether the stream's source reads at offsets: then bytes may be passed
  // over now (Skip, which gives where they start) and read later (ReadAt).
  bool ReadsAtOffsets() const { return source_ && source_->ReadsAtOffsets(); }
  // Passes over `size` bytes, raising the end-of-file error unless they are
  // there; gives where they start. Only where ReadsAtOffsets.
  std::uint64_t Skip(std::uint64_t size);
  // Up to `size` bytes from `offset`, leaving the stream where it is.
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t size) {
    return source_->ReadAt(offset, buffer, size);
  }

  // Storing. The wide string form is the only one written.
  void WriteU8(std::uint8_t value);
  void WriteU16(std::uint16_t value);
  void WriteU32(std::uint32_t value);
  void WriteI32(std::int32_t value) { WriteU32(static_cast<std::uint32_t>(value)); }
  void WriteCount(std::uint32_t count);
  void WriteString(std::u16string_view text);
  void Write(const void* data, std::size_t size);
  void Flush();

 private:
  void ReadExact(void* buffer, std::size_t size);
  // The next `size` bytes where the buffer holds them all (taken), else none.
  const unsigned char* Buffered(std::size_t size);
  std::size_t Refill();

  ByteSource* source_ = nullptr;
  ByteSink* sink_ = nullptr;
  std::vector<unsigned char> buffer_;
  std::size_t position_ = 0;  // next byte to read, or bytes waiting to be written
  std::size_t end_ = 0;       // loading: bytes held in the buffer
};

}  // namespace package
