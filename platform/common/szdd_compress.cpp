// The SZDD compressor. Every token costs a fixed number of bits (a literal
// 9, a match of any length or distance 17), so the smallest output for the
// matches at hand is found exactly: hash chains give the longest match at
// every position of a block, and a backward pass over the block picks the
// cheapest sequence of literals and matches. The input streams through a
// buffer that holds one window of history, one block and the look-ahead.
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/szdd.h"
#include "szdd_match_finder.h"
#include "szdd_window.h"

namespace platform::szdd {
namespace {

using namespace window;

constexpr std::size_t kBlock = 64 * 1024;
constexpr std::size_t kCompareSlack = 16;  // word-wise compares read past the data
constexpr std::uint32_t kLiteralBits = 9;
constexpr std::uint32_t kMatchBits = 17;
constexpr std::size_t kOutputFlush = 64 * 1024;

// Flag groups of tokens, written out in large pieces.
class TokenWriter {
 public:
  explicit TokenWriter(ByteWriter& output) : output_(output) { bytes_.reserve(kOutputFlush + kMaxGroupInput); }

  bool Literal(std::uint8_t byte) {
    StartToken(true);
    bytes_.push_back(byte);
    return EndToken();
  }

  // A match `distance` (1..4096) back from output byte `offset`.
  bool Match(std::uint64_t offset, std::size_t distance, std::size_t length) {
    StartToken(false);
    auto position = static_cast<std::uint32_t>((kStartPosition + offset - distance) & kMask);
    bytes_.push_back(static_cast<std::uint8_t>(position));
    bytes_.push_back(static_cast<std::uint8_t>((position >> 4 & 0xF0) | (length - kMinMatch)));
    return EndToken();
  }

  bool Finish() { return Flush(); }

 private:
  void StartToken(bool literal) {
    if (bit_ == 0) {
      flagIndex_ = bytes_.size();
      bytes_.push_back(0);
    }
    if (literal) bytes_[flagIndex_] |= static_cast<std::uint8_t>(1u << bit_);
  }

  bool EndToken() {
    if (++bit_ < kTokensPerFlag) return true;
    bit_ = 0;
    return bytes_.size() < kOutputFlush || Flush();
  }

  bool Flush() {
    if (bytes_.empty()) return true;
    bool ok = output_.Write(bytes_.data(), bytes_.size());
    bytes_.clear();
    return ok;
  }

  ByteWriter& output_;
  std::vector<std::uint8_t> bytes_;
  std::size_t flagIndex_ = 0;
  unsigned bit_ = 0;
};

class Compressor {
 public:
  Compressor(ByteReader& input, std::uint64_t length, ByteWriter& output)
      : input_(input), length_(length), tokens_(output),
        block_(static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, length + 1))),
        buffer_(kSize + block_ + kMaxMatch + kCompareSlack),
        matchLength_(block_), matchDistance_(block_), cost_(block_ + kMaxMatch + 1), choice_(block_) {
    // Positions count from the start of the window's initial spaces; the
    // file's first byte is at kSize.
    std::fill(buffer_.begin(), buffer_.begin() + kSize, kFill);
    dataEnd_ = kSize;
  }

  CompressStatus Run() {
    std::int64_t parsed = kSize;  // the next token starts here
    std::int64_t found = kSize;   // matches are known below this position
    const auto end = static_cast<std::int64_t>(kSize + length_);
    while (parsed < end) {
      if (CompressStatus status = Fill(found); status != CompressStatus::kDone) return status;
      std::int64_t blockEnd = std::min<std::int64_t>(found + static_cast<std::int64_t>(block_), dataEnd_);
      if (!eof_) blockEnd = std::min(blockEnd, dataEnd_ - static_cast<std::int64_t>(kMaxMatch));
      if (found == static_cast<std::int64_t>(kSize)) EnterInitialSpaces();
      FindMatches(found, blockEnd);
      parsed = Parse(found, parsed, blockEnd);
      if (parsed < 0) return CompressStatus::kWriteError;
      found = blockEnd;
    }
    if (!AtEnd()) return CompressStatus::kLengthMismatch;
    return tokens_.Finish() ? CompressStatus::kDone : CompressStatus::kWriteError;
  }

 private:
  std::uint8_t* At(std::int64_t position) { return buffer_.data() + (position - base_); }

  // Keeps one window of history before `from` and reads until a block and
  // its look-ahead are there or the announced length has been read.
  CompressStatus Fill(std::int64_t from) {
    std::int64_t keep = from - static_cast<std::int64_t>(kSize);
    if (keep > base_) {
      std::size_t count = static_cast<std::size_t>(dataEnd_ - keep);
      std::memmove(buffer_.data(), At(keep), count);
      base_ = keep;
    }
    const auto end = static_cast<std::int64_t>(kSize + length_);
    const auto capacity = base_ + static_cast<std::int64_t>(buffer_.size() - kCompareSlack);
    const auto target = std::min(end, capacity);
    while (dataEnd_ < target) {
      std::ptrdiff_t n = input_.Read(At(dataEnd_), static_cast<std::size_t>(target - dataEnd_));
      if (n < 0) return CompressStatus::kReadError;
      if (n == 0) return CompressStatus::kLengthMismatch;  // the input ended early
      dataEnd_ += n;
    }
    eof_ = dataEnd_ == end;
    return CompressStatus::kDone;
  }

  // True when the input holds nothing past the announced length.
  bool AtEnd() {
    std::uint8_t probe;
    return input_.Read(&probe, 1) == 0;
  }

  // Of the initial spaces only those just before the file are worth
  // finding: a run of spaces at the start matches there.
  void EnterInitialSpaces() {
    PositionedBytes bytes{buffer_.data(), base_};
    for (auto p = static_cast<std::int64_t>(kSize - kMaxMatch); p < static_cast<std::int64_t>(kSize); ++p) {
      if (dataEnd_ - p >= static_cast<std::int64_t>(kMaxMatch)) finder_.FindAndInsert(bytes, p, kMaxMatch);
    }
  }

  // The longest match for each position in [from, to).
  void FindMatches(std::int64_t from, std::int64_t to) {
    PositionedBytes bytes{buffer_.data(), base_};
    for (std::int64_t p = from; p < to; ++p) {
      std::size_t i = static_cast<std::size_t>(p - from);
      auto limit = static_cast<std::size_t>(std::min<std::int64_t>(kMaxMatch, dataEnd_ - p));
      MatchFinder::Match match = finder_.FindAndInsert(bytes, p, limit);
      matchLength_[i] = static_cast<std::uint8_t>(match.length);
      matchDistance_[i] = static_cast<std::uint16_t>(match.distance - 1);
    }
  }

  // The cheapest tokens from `start` until the block is covered (the last
  // match may reach past its end); returns where the next token starts, or
  // -1 on a write error.
  std::int64_t Parse(std::int64_t from, std::int64_t start, std::int64_t to) {
    std::size_t first = static_cast<std::size_t>(start - from);
    std::size_t count = static_cast<std::size_t>(to - from);
    if (first >= count) return start;
    std::fill(cost_.begin() + count, cost_.end(), 0);
    for (std::size_t i = count; i-- > first;) {
      std::uint32_t best = kLiteralBits + cost_[i + 1];
      std::uint8_t pick = 1;
      for (std::size_t n = kMinMatch; n <= matchLength_[i]; ++n) {
        if (kMatchBits + cost_[i + n] < best) {
          best = kMatchBits + cost_[i + n];
          pick = static_cast<std::uint8_t>(n);
        }
      }
      cost_[i] = best;
      choice_[i] = pick;
    }
    std::size_t i = first;
    while (i < count) {
      std::int64_t p = from + static_cast<std::int64_t>(i);
      std::uint64_t offset = static_cast<std::uint64_t>(p) - kSize;
      bool ok = choice_[i] == 1 ? tokens_.Literal(*At(p))
                                : tokens_.Match(offset, matchDistance_[i] + 1u, choice_[i]);
      if (!ok) return -1;
      i += choice_[i];
    }
    return from + static_cast<std::int64_t>(i);
  }

  ByteReader& input_;
  std::uint64_t length_;
  TokenWriter tokens_;
  std::size_t block_;  // positions per parse: small files need no more than they have
  std::vector<std::uint8_t> buffer_;
  std::int64_t base_ = 0;     // position of buffer_[0]
  std::int64_t dataEnd_ = 0;  // position after the last byte read
  bool eof_ = false;
  MatchFinder finder_;
  std::vector<std::uint8_t> matchLength_;
  std::vector<std::uint16_t> matchDistance_;  // distance - 1
  std::vector<std::uint32_t> cost_;
  std::vector<std::uint8_t> choice_;  // 1 literal, else the match length
};

}  // namespace

CompressStatus Compress(ByteReader& input, std::uint64_t length, ByteWriter& output,
                        std::uint8_t missingCharacter) {
  if (length > std::numeric_limits<std::uint32_t>::max()) return CompressStatus::kTooLarge;
  auto header = FormatHeader({missingCharacter, static_cast<std::uint32_t>(length)});
  if (!output.Write(header.data(), header.size())) return CompressStatus::kWriteError;
  return Compressor(input, length, output).Run();
}

}  // namespace platform::szdd
