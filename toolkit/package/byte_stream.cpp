#include "toolkit/package/byte_stream.h"

#include <algorithm>
#include <cstring>

#include "toolkit/package/package_errors.h"

namespace package {

// A source that reads only in order passes over bytes by reading them.
void ByteSource::Skip(std::uint64_t size) {
  unsigned char scratch[4096];
  while (size > 0) {
    std::size_t got = Read(scratch, static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof scratch)));
    if (got == 0) throw ArchiveException{ArchiveException::kEndOfFile};
    size -= got;
  }
}

std::size_t ByteSource::ReadAt(std::uint64_t, void*, std::size_t) {
  throw FileException{FileException::kBadSeek};  // only sources that ReadsAtOffsets are asked
}

std::size_t MemorySource::Read(void* buffer, std::size_t size) {
  std::size_t count = std::min(size, bytes_.size() - position_);
  if (count) std::memcpy(buffer, bytes_.data() + position_, count);
  position_ += count;
  return count;
}

void MemorySource::Skip(std::uint64_t size) {
  position_ += static_cast<std::size_t>(std::min<std::uint64_t>(size, Remaining()));
}

std::size_t MemorySource::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) {
  if (offset >= bytes_.size()) return 0;
  std::size_t count = std::min<std::size_t>(size, bytes_.size() - static_cast<std::size_t>(offset));
  if (count) std::memcpy(buffer, bytes_.data() + offset, count);
  return count;
}

void MemorySink::Write(const void* data, std::size_t size) {
  bytes_.append(static_cast<const char*>(data), size);
}

}  // namespace package
