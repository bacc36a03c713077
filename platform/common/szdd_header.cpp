#include <algorithm>
#include <cstring>

#include "platform/szdd.h"

namespace platform::szdd {
namespace {

constexpr std::uint8_t kMagic[8] = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};
constexpr std::uint8_t kModeA = 'A';

}  // namespace

std::ptrdiff_t MemoryReader::Read(void* buffer, std::size_t size) {
  std::size_t n = std::min(size, bytes_.size());
  if (n > 0) std::memcpy(buffer, bytes_.data(), n);
  bytes_ = bytes_.subspan(n);
  return static_cast<std::ptrdiff_t>(n);
}

bool VectorWriter::Write(const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  bytes.insert(bytes.end(), p, p + size);
  return true;
}

HeaderKind ParseHeader(std::span<const std::uint8_t> bytes, Header& header) {
  if (bytes.size() < kHeaderSize || !std::equal(std::begin(kMagic), std::end(kMagic), bytes.begin()))
    return HeaderKind::kNotSzdd;
  if (bytes[8] != kModeA) return HeaderKind::kUnknownMode;
  header.missingCharacter = bytes[9];
  header.length = static_cast<std::uint32_t>(bytes[10]) | static_cast<std::uint32_t>(bytes[11]) << 8 |
                  static_cast<std::uint32_t>(bytes[12]) << 16 | static_cast<std::uint32_t>(bytes[13]) << 24;
  return HeaderKind::kSzdd;
}

std::array<std::uint8_t, kHeaderSize> FormatHeader(const Header& header) {
  std::array<std::uint8_t, kHeaderSize> out{};
  std::copy(std::begin(kMagic), std::end(kMagic), out.begin());
  out[8] = kModeA;
  out[9] = header.missingCharacter;
  for (int i = 0; i < 4; ++i) out[10 + i] = static_cast<std::uint8_t>(header.length >> (8 * i));
  return out;
}

ExpandResult Expand(ByteReader& input, ByteWriter& output) {
  std::uint8_t bytes[kHeaderSize];
  std::size_t have = 0;
  while (have < kHeaderSize) {
    std::ptrdiff_t n = input.Read(bytes + have, kHeaderSize - have);
    if (n < 0) return {ExpandStatus::kReadError, 0};
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  Header header;
  switch (ParseHeader({bytes, have}, header)) {
    case HeaderKind::kNotSzdd: return {ExpandStatus::kNotSzdd, 0};
    case HeaderKind::kUnknownMode: return {ExpandStatus::kUnknownMode, 0};
    case HeaderKind::kSzdd: break;
  }
  return ExpandData(input, header.length, output);
}

std::vector<std::uint8_t> CompressBytes(std::span<const std::uint8_t> bytes, std::uint8_t missingCharacter) {
  MemoryReader reader(bytes);
  VectorWriter writer;
  // Memory neither fails to read nor to write, and the length is exact.
  Compress(reader, bytes.size(), writer, missingCharacter);
  return std::move(writer.bytes);
}

ExpandStatus ExpandBytes(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& expanded) {
  MemoryReader reader(file);
  VectorWriter writer;
  // Room for the promised length, but never more than the data can make:
  // 18 bytes from each 17 bits.
  Header header;
  if (ParseHeader(file, header) == HeaderKind::kSzdd)
    writer.bytes.reserve(std::min<std::size_t>(header.length, file.size() * 9));
  ExpandStatus status = Expand(reader, writer).status;
  expanded = std::move(writer.bytes);
  return status;
}

}  // namespace platform::szdd
