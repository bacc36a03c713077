// The Microsoft LZ "SZDD" format that compress.exe writes and LZ32 expands:
// a 14-byte header (magic "SZDD" 88 F0 27 33, mode 'A', the file name's
// missing last character, the expanded length) followed by LZSS data over a
// 4096-byte window. Both directions stream through a reader and a writer, so
// memory stays bounded whatever the file size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform::szdd {

inline constexpr std::size_t kHeaderSize = 14;

// Where bytes come from: up to `size` bytes into `buffer`; returns the count
// read, 0 at the end of the data, or -1 on a read error.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  virtual std::ptrdiff_t Read(void* buffer, std::size_t size) = 0;
};

// Where bytes go: all `size` bytes, or false on a write error.
class ByteWriter {
 public:
  virtual ~ByteWriter() = default;
  virtual bool Write(const void* data, std::size_t size) = 0;
};

class MemoryReader final : public ByteReader {
 public:
  explicit MemoryReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::ptrdiff_t Read(void* buffer, std::size_t size) override;

 private:
  std::span<const std::uint8_t> bytes_;
};

class VectorWriter final : public ByteWriter {
 public:
  bool Write(const void* data, std::size_t size) override;
  std::vector<std::uint8_t> bytes;
};

struct Header {
  std::uint8_t missingCharacter = 0;  // 0 when the compressor did not record it
  std::uint32_t length = 0;           // bytes of the expanded file
};

enum class HeaderKind {
  kSzdd,         // magic and mode 'A': the header was read
  kNotSzdd,      // fewer than 14 bytes or no magic: an uncompressed file
  kUnknownMode,  // the magic with a mode other than 'A'
};

HeaderKind ParseHeader(std::span<const std::uint8_t> bytes, Header& header);
std::array<std::uint8_t, kHeaderSize> FormatHeader(const Header& header);

enum class ExpandStatus {
  kDone,         // all the bytes the header promises were written
  kTruncated,    // the data ended early: what it held was written
  kReadError,
  kWriteError,
  kNotSzdd,      // Expand only
  kUnknownMode,  // Expand only
};

struct ExpandResult {
  ExpandStatus status = ExpandStatus::kDone;
  std::uint64_t written = 0;  // bytes handed to the writer
};

// Expands the compressed data that follows a header, stopping after `length`
// bytes or where the input ends. Bytes after the promised length are ignored.
ExpandResult ExpandData(ByteReader& input, std::uint32_t length, ByteWriter& output);
// Reads the header, then expands.
ExpandResult Expand(ByteReader& input, ByteWriter& output);

enum class CompressStatus {
  kDone,
  kReadError,
  kWriteError,
  kLengthMismatch,  // the input held more or fewer bytes than announced
  kTooLarge,        // the length does not fit the header's 32 bits
};

// Compresses exactly `length` bytes of input (the header carries the length,
// so it must be known before the first byte is written).
CompressStatus Compress(ByteReader& input, std::uint64_t length, ByteWriter& output,
                        std::uint8_t missingCharacter = 0);

// Whole-buffer forms. CompressBytes gives nothing for 4 GiB or more, which
// the header cannot announce.
std::vector<std::uint8_t> CompressBytes(std::span<const std::uint8_t> bytes,
                                        std::uint8_t missingCharacter = 0);
ExpandStatus ExpandBytes(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& expanded);

}  // namespace platform::szdd
