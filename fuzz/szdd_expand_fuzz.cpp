// The SZDD expander on arbitrary bytes, read as a whole file and, behind a
// header of its own, as compressed data; and the compressor's round trip.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/szdd.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace szdd = platform::szdd;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// Hands out the bytes in pieces of a size that the input chooses.
class PieceReader final : public szdd::ByteReader {
 public:
  PieceReader(const std::uint8_t* data, std::size_t size, std::size_t piece)
      : data_(data), size_(size), piece_(piece) {}
  std::ptrdiff_t Read(void* buffer, std::size_t size) override {
    std::size_t n = std::min({size, piece_, size_});
    if (n) std::memcpy(buffer, data_, n);
    data_ += n;
    size_ -= n;
    return static_cast<std::ptrdiff_t>(n);
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t piece_;
};

void ExpandAsFile(const std::uint8_t* data, std::size_t size) {
  Bytes whole;
  szdd::ExpandStatus status = szdd::ExpandBytes({data, size}, whole);
  szdd::Header header;
  if (szdd::ParseHeader({data, size}, header) == szdd::HeaderKind::kSzdd) {
    Check(status == szdd::ExpandStatus::kDone || status == szdd::ExpandStatus::kTruncated);
    Check(whole.size() <= header.length);
    Check((status == szdd::ExpandStatus::kDone) == (whole.size() == header.length));
  } else {
    Check(whole.empty());
  }
  PieceReader reader(data, size, 1 + (size ? data[size - 1] : 0) * 3);
  szdd::VectorWriter pieces;
  szdd::ExpandResult result = szdd::Expand(reader, pieces);
  Check(result.status == status && result.written == whole.size() && pieces.bytes == whole);
}

void ExpandAsData(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return;
  auto length = static_cast<std::uint32_t>(data[0] | data[1] << 8) * 16;
  PieceReader reader(data + 2, size - 2, 4096);
  szdd::VectorWriter writer;
  szdd::ExpandResult result = szdd::ExpandData(reader, length, writer);
  Check(result.written == writer.bytes.size() && result.written <= length);
  Check(result.written <= 9 * size);
}

void RoundTrip(const std::uint8_t* data, std::size_t size) {
  Bytes file = szdd::CompressBytes({data, size});
  Check(file.size() <= szdd::kHeaderSize + size + (size + 7) / 8);
  Bytes back;
  Check(szdd::ExpandBytes(file, back) == szdd::ExpandStatus::kDone);
  Check(back.size() == size && std::equal(back.begin(), back.end(), data));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ExpandAsFile(data, size);
  ExpandAsData(data, size);
  RoundTrip(data, size);
  return 0;
}
