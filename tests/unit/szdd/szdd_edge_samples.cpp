#include "support/szdd_samples.h"
#include "szdd_test_util.h"

namespace zentris::test {
namespace {

Bytes Repeat(const Bytes& unit, std::size_t times) {
  Bytes out;
  for (std::size_t i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
  return out;
}

}  // namespace

std::vector<Sample> EdgeSamples() {
  return {
      {"empty", {}},
      {"one byte", {0x41}},
      {"two bytes", {0x00, 0xFF}},
      {"three spaces", BytesOf("   ")},
      {"spaces first, as the window starts", Concat({Bytes(40, ' '), BytesOf("x"), Bytes(20, ' ')})},
      {"a long run", Bytes(100000, 0)},
      {"period of three", Repeat(BytesOf("abc"), 5000)},
      {"period of seventeen", Repeat(RandomBytes(17, 1), 3000)},
      {"incompressible", RandomBytes(100000, 2)},
      {"up to the window start position", TextBytes(4080, 3)},
      {"one window", TextBytes(4096, 4)},
      {"one window and a byte", TextBytes(4097, 5)},
      {"repeats a whole window back", Repeat(RandomBytes(4096, 6), 3)},
      {"repeats just inside the window", Repeat(RandomBytes(4095, 7), 3)},
      {"repeats just beyond the window", Repeat(RandomBytes(4097, 8), 3)},
      {"ends in a short tail", Concat({RandomBytes(5000, 9), Repeat(BytesOf("xy"), 9)})},
      {"a compressor block and a little", MixedBytes(65536 + 17, 10)},
      {"many blocks", MixedBytes(700000, 11)},
      {"segments searched side by side, two batches", MixedBytes(2 * 4 * 1024 * 1024 + 1000, 15)},
  };
}

}  // namespace zentris::test
