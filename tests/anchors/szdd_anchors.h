// Independent implementations of the SZDD format that ours is checked and
// measured against: libmspack's decompressor and Debian's mscompress program.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct msszdd_decompressor;

namespace zentris::anchors {

// libmspack's SZDD decompressor at its fastest use: one decompressor for
// many files, reading from memory and writing into a buffer the caller
// provides. libmspack hands over its output one byte at a time; each byte
// costs one plain store.
class MspackExpander {
 public:
  struct Result {
    int error = 0;             // libmspack's error code, 0 when the file expanded
    std::size_t written = 0;   // bytes stored at the start of the output
  };

  MspackExpander();
  ~MspackExpander();
  MspackExpander(const MspackExpander&) = delete;
  MspackExpander& operator=(const MspackExpander&) = delete;

  // Expands `file` into `output`; a file that makes more than `output`
  // holds fails with libmspack's write error.
  Result Expand(std::span<const std::uint8_t> file, std::span<std::uint8_t> output);

 private:
  msszdd_decompressor* decompressor_;
};

struct MspackResult {
  int error = 0;  // libmspack's error code, 0 when the file expanded
  std::vector<std::uint8_t> bytes;
};

// Expands an SZDD file held in memory with libmspack, into as many bytes as
// its tokens make.
MspackResult MspackExpand(std::span<const std::uint8_t> file);

// The mscompress program, or "" when it is not installed.
std::string MscompressPath();

// Compresses the bytes with mscompress, working in `workDirectory`; nothing
// when the program failed.
std::optional<std::vector<std::uint8_t>> Mscompress(std::span<const std::uint8_t> bytes,
                                                    const std::string& workDirectory);

// mscompress at its fastest use on many files: one run over them all, each
// compressed to NAME_ beside it. False when the program failed.
bool MscompressFiles(const std::vector<std::string>& paths);

}  // namespace zentris::anchors
