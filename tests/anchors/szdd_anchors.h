// Independent implementations of the SZDD format that ours is checked and
// measured against: libmspack's decompressor and Debian's mscompress program.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zentris::anchors {

struct MspackResult {
  int error = 0;  // libmspack's error code, 0 when the file expanded
  std::vector<std::uint8_t> bytes;
};

// Expands an SZDD file held in memory with libmspack, memory to memory.
MspackResult MspackExpand(std::span<const std::uint8_t> file);

// The mscompress program, or "" when it is not installed.
std::string MscompressPath();

// Compresses the bytes with mscompress, working in `workDirectory`; nothing
// when the program failed.
std::optional<std::vector<std::uint8_t>> Mscompress(std::span<const std::uint8_t> bytes,
                                                    const std::string& workDirectory);

}  // namespace zentris::anchors
