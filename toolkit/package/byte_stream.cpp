#include "toolkit/package/byte_stream.h"

#include <algorithm>
#include <cstring>

namespace package {

std::size_t MemorySource::Read(void* buffer, std::size_t size) {
  std::size_t count = std::min(size, bytes_.size() - position_);
  if (count) std::memcpy(buffer, bytes_.data() + position_, count);
  position_ += count;
  return count;
}

void MemorySink::Write(const void* data, std::size_t size) {
  bytes_.append(static_cast<const char*>(data), size);
}

}  // namespace package
