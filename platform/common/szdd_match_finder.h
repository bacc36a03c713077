// The longest match of the SZDD compressor at each position: a binary tree
// of the window's positions per hash of their first bytes, ordered by the
// bytes that follow (as far as a match can reach), searched and updated in
// one walk from the root.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::szdd {

// Bytes addressed by stream position: data[0] is the byte at `base`.
struct PositionedBytes {
  const std::uint8_t* data = nullptr;
  std::int64_t base = 0;
  const std::uint8_t* At(std::int64_t position) const { return data + (position - base); }
};

class MatchFinder {
 public:
  MatchFinder();

  struct Match {
    std::size_t length = 0;  // 0: none
    std::size_t distance = 0;
  };

  // Positions count from the start of the window's initial spaces: the
  // file's first byte is at position 4096.
  //
  // The longest match within one window back for the bytes at `position`,
  // of which `limit` (at most the longest match) are usable; the position is
  // entered afterwards. The window before the position must be readable, and
  // 16 bytes past the limit.
  Match FindAndInsert(const PositionedBytes& bytes, std::int64_t position, std::size_t limit);
  // Enters a position without looking further back than the positions
  // entered before it.
  void Insert(const PositionedBytes& bytes, std::int64_t position, std::size_t limit);

 private:
  static constexpr int kHeadBits = 12;  // trees per hash of three bytes; a window holds 4096 positions
  static constexpr std::size_t kSlots = 8192;  // a power of two above the window

  static Match Scan(const std::uint8_t* here, std::int64_t position, std::size_t limit);

  // Positions are kept in 32 bits; only their distance back from the current
  // position is used, and anything more than a window back is no position.
  std::vector<std::uint32_t> head_;
  std::vector<std::uint32_t> children_;  // smaller, larger: two per slot
};

}  // namespace platform::szdd
