#include "szdd_samples.h"

#include <algorithm>
#include <array>
#include <string>

namespace zentris::test {
namespace {

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {  // splitmix64
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
  // Small values far more often than large ones.
  std::size_t Skewed(std::size_t n) { return Below(Below(n) + 1); }

 private:
  std::uint64_t state_;
};

std::vector<std::string> Vocabulary(Random& random, std::size_t count) {
  static const char* kSyllables[] = {"an", "ber", "co", "de", "ex", "fi", "ga", "hu", "in", "jo",
                                     "ka", "lo", "mu", "ne", "or", "pa", "qui", "re", "sto", "tu"};
  std::vector<std::string> words;
  for (std::size_t i = 0; i < count; ++i) {
    std::string word;
    for (std::size_t n = 1 + random.Below(4); n > 0; --n) word += kSyllables[random.Below(20)];
    words.push_back(word);
  }
  return words;
}

void AppendText(std::vector<std::uint8_t>& out, std::size_t size, Random& random, bool wide) {
  static thread_local std::vector<std::string> words;
  if (words.empty()) {
    Random fixed(7);
    words = Vocabulary(fixed, 400);
  }
  std::size_t end = out.size() + size;
  while (out.size() < end) {
    const std::string& word = words[random.Skewed(words.size())];
    std::string piece = word + (random.Below(12) == 0 ? ".\r\n" : random.Below(8) == 0 ? ", " : " ");
    for (char c : piece) {
      out.push_back(static_cast<std::uint8_t>(c));
      if (wide) out.push_back(0);
    }
  }
  out.resize(end);
}

void AppendCode(std::vector<std::uint8_t>& out, std::size_t size, Random& random) {
  // A fixed instruction set: opcode patterns of 1 to 4 bytes, most followed
  // by an operand of 0, 1 or 4 bytes.
  static thread_local std::vector<std::array<std::uint8_t, 5>> ops;
  if (ops.empty()) {
    Random fixed(11);
    for (int i = 0; i < 160; ++i) {
      std::array<std::uint8_t, 5> op{};
      op[0] = static_cast<std::uint8_t>(1 + fixed.Below(4));
      for (int k = 1; k <= op[0]; ++k) op[k] = static_cast<std::uint8_t>(fixed.Next());
      ops.push_back(op);
    }
  }
  std::size_t end = out.size() + size;
  while (out.size() < end) {
    const auto& op = ops[random.Skewed(ops.size())];
    out.insert(out.end(), op.begin() + 1, op.begin() + 1 + op[0]);
    switch (random.Below(4)) {
      case 0: break;
      case 1: out.push_back(static_cast<std::uint8_t>(random.Skewed(64))); break;
      default: {
        std::uint32_t operand = static_cast<std::uint32_t>(0x401000 + random.Skewed(0x4000) * 4);
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(operand >> (8 * k)));
      }
    }
  }
  out.resize(end);
}

void AppendTable(std::vector<std::uint8_t>& out, std::size_t size, Random& random) {
  std::size_t end = out.size() + size;
  std::uint32_t value = static_cast<std::uint32_t>(random.Next());
  std::uint32_t flags = static_cast<std::uint32_t>(random.Below(16));
  while (out.size() < end) {
    value += static_cast<std::uint32_t>(random.Skewed(300));
    for (std::uint32_t word : {value, flags, 0u}) {
      for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(word >> (8 * k)));
    }
  }
  out.resize(end);
}

}  // namespace

std::vector<std::uint8_t> RandomBytes(std::size_t size, std::uint64_t seed) {
  Random random(seed);
  std::vector<std::uint8_t> out(size);
  for (auto& b : out) b = static_cast<std::uint8_t>(random.Next() >> 56);
  return out;
}

std::vector<std::uint8_t> TextBytes(std::size_t size, std::uint64_t seed) {
  Random random(seed);
  std::vector<std::uint8_t> out;
  AppendText(out, size, random, false);
  return out;
}

std::vector<std::uint8_t> MixedBytes(std::size_t size, std::uint64_t seed) {
  Random random(seed);
  std::vector<std::uint8_t> out;
  out.reserve(size);
  while (out.size() < size) {
    std::size_t piece = std::min(size - out.size(), 4096 + random.Below(128 * 1024));
    std::size_t kind = random.Below(20);
    if (kind < 5) {
      AppendText(out, piece, random, false);
    } else if (kind < 12) {
      AppendCode(out, piece, random);
    } else if (kind < 15) {
      AppendTable(out, piece, random);
    } else if (kind < 16) {
      AppendText(out, piece, random, true);
    } else if (kind < 17) {
      out.insert(out.end(), piece / 4, 0);
      AppendCode(out, piece - piece / 4, random);
    } else {
      auto noise = RandomBytes(piece, random.Next());
      out.insert(out.end(), noise.begin(), noise.end());
    }
  }
  return out;
}

}  // namespace zentris::test
