// The LZSS window that compressor and expander of the SZDD format share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::szdd::window {

inline constexpr std::size_t kSize = 4096;  // 12-bit positions
inline constexpr std::uint8_t kFill = ' ';  // the window starts full of spaces
// Where the first byte of the file lands in the window.
inline constexpr std::uint32_t kStartPosition = kSize - 16;
inline constexpr std::uint32_t kMask = kSize - 1;
inline constexpr std::size_t kMinMatch = 3;
inline constexpr std::size_t kMaxMatch = 18;
inline constexpr std::size_t kTokensPerFlag = 8;
// One flag byte and eight two-byte matches.
inline constexpr std::size_t kMaxGroupInput = 1 + kTokensPerFlag * 2;
inline constexpr std::size_t kMaxGroupOutput = kTokensPerFlag * kMaxMatch;

}  // namespace platform::szdd::window
