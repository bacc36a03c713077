// Helpers of the SZDD tests: byte strings, and readers and writers that
// misbehave in controlled ways.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/szdd.h"

namespace zentris::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes BytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct Sample {
  const char* name;
  Bytes bytes;
};

// Inputs of every shape that matters to the format: empty and tiny, runs,
// incompressible, around the window's size and start position, repeats at
// the window's reach, across the compressor's blocks, segments and batches.
std::vector<Sample> EdgeSamples();

// Hands out at most `step` bytes per call, then optionally fails.
class TrickleReader final : public platform::szdd::ByteReader {
 public:
  TrickleReader(std::span<const std::uint8_t> bytes, std::size_t step, bool failAtEnd = false)
      : bytes_(bytes), step_(step), failAtEnd_(failAtEnd) {}
  std::ptrdiff_t Read(void* buffer, std::size_t size) override {
    if (bytes_.empty()) return failAtEnd_ ? -1 : 0;
    platform::szdd::MemoryReader part(bytes_.first(std::min({size, step_, bytes_.size()})));
    std::ptrdiff_t n = part.Read(buffer, size);
    bytes_ = bytes_.subspan(static_cast<std::size_t>(n));
    return n;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t step_;
  bool failAtEnd_;
};

// Accepts `capacity` bytes, then refuses every write (a full disk).
class FullWriter final : public platform::szdd::ByteWriter {
 public:
  explicit FullWriter(std::size_t capacity) : capacity_(capacity) {}
  bool Write(const void* data, std::size_t size) override {
    if (size > capacity_) return false;
    capacity_ -= size;
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
    return true;
  }
  Bytes bytes;

 private:
  std::size_t capacity_;
};

}  // namespace zentris::test
