// A quick 64-bit hash of bytes, eight a step, mixed by multiplying: for the
// name tables' slots and the saved name indexes' checksums, where a
// directory's 20,000 names or a 400 KB file are hashed on every load.
// Not for anything an adversary chooses to collide.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace platform::posix {

inline std::uint64_t WordHash(std::string_view bytes, std::uint64_t seed) {
  constexpr std::uint64_t kMultiplier = 0x9e3779b97f4a7c15ull;
  std::uint64_t hash = seed ^ bytes.size();
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + at, 8);
    hash = (hash ^ word) * kMultiplier;
    hash ^= hash >> 32;
  }
  std::uint64_t tail = 0;
  std::memcpy(&tail, bytes.data() + at, bytes.size() - at);
  hash = (hash ^ tail) * kMultiplier;
  return hash ^ (hash >> 29);
}

}  // namespace platform::posix
