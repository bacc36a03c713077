// Where an archive reads its bytes from or writes them to: a file on the
// machine or a block of memory. Failures are raised as FileException.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace package {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `size` bytes; fewer only at the end of the source.
  virtual std::size_t Read(void* buffer, std::size_t size) = 0;
  // How many bytes are left to read.
  virtual std::uint64_t Remaining() = 0;

  // Whether the source reads at any offset (Skip, Position, ReadAt): then a
  // large member's stored bytes stay in the source until they are copied.
  virtual bool ReadsAtOffsets() const { return false; }
  // Passes over `size` bytes (at most Remaining()) without reading them.
  virtual void Skip(std::uint64_t size);
  // Where the next Read starts.
  virtual std::uint64_t Position() { return 0; }
  // Up to `size` bytes from `offset` (a Position of this source); the next
  // Read still starts where it did. Fewer only at the end of the source.
  virtual std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t size);
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all bytes or raises.
  virtual void Write(const void* data, std::size_t size) = 0;
};

// Reads a block of memory that the caller keeps alive.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  std::size_t Read(void* buffer, std::size_t size) override;
  std::uint64_t Remaining() override { return bytes_.size() - position_; }
  bool ReadsAtOffsets() const override { return true; }
  void Skip(std::uint64_t size) override;
  std::uint64_t Position() override { return position_; }
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t size) override;

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
};

// Collects what is written.
class MemorySink : public ByteSink {
 public:
  void Write(const void* data, std::size_t size) override;
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace package
