// The SZDD compressor. Every token costs a fixed number of bits (a literal
// 9, a match of any length or distance 17), so the smallest output for the
// matches at hand is found exactly: the match finder gives the longest match
// at every position, and a backward pass over each block picks the cheapest
// sequence of literals and matches.
//
// The input streams through a buffer that holds one window of history, a
// batch of segments and the look-ahead. The matches of a position depend on
// the input alone, so the segments of a batch are searched side by side,
// each by a finder of its own that first takes in the window before it; the
// segments are fixed stretches of the file, so the output does not depend on
// how many run at once.
#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>
#if defined(_GLIBCXX_HAS_GTHREADS) || defined(_LIBCPP_VERSION)
#include <system_error>
#include <thread>
#define ZENTRIS_SZDD_THREADS 1
#endif

#include "platform/szdd.h"
#include "szdd_match_finder.h"
#include "szdd_window.h"

namespace platform::szdd {
namespace {

using namespace window;

constexpr std::size_t kBlock = 64 * 1024;        // positions per backward pass
constexpr std::size_t kSegment = 1024 * 1024;    // positions per finder
constexpr std::size_t kSegmentsPerBatch = 4;
constexpr std::size_t kCompareSlack = 16;  // word-wise compares read past the data
constexpr std::uint32_t kLiteralBits = 9;
constexpr std::uint32_t kMatchBits = 17;
constexpr std::uint32_t kUnreachable = 1u << 30;  // above any block's cost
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

// Runs work(0) .. work(count - 1), side by side where threads exist.
template <typename Work>
void RunAll(std::size_t count, const Work& work) {
#ifdef ZENTRIS_SZDD_THREADS
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < count; ++i) {
    try {
      threads.emplace_back(work, i);
    } catch (const std::system_error&) {  // no thread to be had: do it here
      work(i);
    }
  }
  if (count > 0) work(0);
  for (auto& t : threads) t.join();
#else
  for (std::size_t i = 0; i < count; ++i) work(i);
#endif
}

class Compressor {
 public:
  Compressor(ByteReader& input, std::uint64_t length, ByteWriter& output)
      : input_(input), length_(length), tokens_(output),
        batch_(static_cast<std::size_t>(std::min<std::uint64_t>(kSegment * kSegmentsPerBatch, length + 1))),
        buffer_(kSize + batch_ + kMaxMatch + kCompareSlack),
        matchLength_(batch_), matchDistance_(batch_),
        cost_(std::min(kBlock, batch_) + kMaxMatch + 1) {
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
      std::int64_t batchEnd = std::min<std::int64_t>(found + static_cast<std::int64_t>(batch_), dataEnd_);
      if (!eof_) batchEnd = std::min(batchEnd, dataEnd_ - static_cast<std::int64_t>(kMaxMatch));
      FindMatches(found, batchEnd);
      for (std::int64_t from = found; from < batchEnd && parsed >= 0; from += static_cast<std::int64_t>(kBlock)) {
        parsed = Parse(found, from, parsed, std::min(from + static_cast<std::int64_t>(kBlock), batchEnd));
      }
      if (parsed < 0) return CompressStatus::kWriteError;
      found = batchEnd;
    }
    if (!AtEnd()) return CompressStatus::kLengthMismatch;
    return tokens_.Finish() ? CompressStatus::kDone : CompressStatus::kWriteError;
  }

 private:
  std::uint8_t* At(std::int64_t position) { return buffer_.data() + (position - base_); }

  // Keeps one window of history before `from` and reads until a batch and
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

  // The longest match for each position in [from, to), one segment to a
  // finder.
  void FindMatches(std::int64_t from, std::int64_t to) {
    const auto segment = static_cast<std::int64_t>(kSegment);
    auto count = static_cast<std::size_t>((to - from + segment - 1) / segment);
    RunAll(count, [&](std::size_t k) {
      std::int64_t start = from + static_cast<std::int64_t>(k) * segment;
      FindSegment(from, start, std::min(start + segment, to));
    });
  }

  void FindSegment(std::int64_t batchStart, std::int64_t start, std::int64_t end) {
    PositionedBytes bytes{buffer_.data(), base_};
    MatchFinder finder;
    // The finder first takes in the window before the segment; before the
    // file's first byte only the spaces just ahead of it are worth finding.
    std::int64_t history = start - static_cast<std::int64_t>(start == kSize ? kMaxMatch : kSize);
    for (std::int64_t p = history; p < start; ++p) finder.Insert(bytes, p, Limit(p));
    for (std::int64_t p = start; p < end; ++p) {
      MatchFinder::Match match = finder.FindAndInsert(bytes, p, Limit(p));
      auto i = static_cast<std::size_t>(p - batchStart);
      matchLength_[i] = static_cast<std::uint8_t>(match.length);
      matchDistance_[i] = static_cast<std::uint16_t>(match.distance - 1);
    }
  }

  std::size_t Limit(std::int64_t position) const {
    return static_cast<std::size_t>(std::min<std::int64_t>(kMaxMatch, dataEnd_ - position));
  }

  // The cheapest tokens from `start` until the block [from, to) is covered
  // (the last match may reach past its end); returns where the next token
  // starts, or -1 on a write error. Matches are indexed from `batchStart`.
  std::int64_t Parse(std::int64_t batchStart, std::int64_t from, std::int64_t start, std::int64_t to) {
    if (start >= to) return start;
    const std::uint8_t* lengths = matchLength_.data() + (from - batchStart);
    const std::uint16_t* distances = matchDistance_.data() + (from - batchStart);
    auto first = static_cast<std::size_t>(start - from);
    auto count = static_cast<std::size_t>(to - from);
    std::fill(cost_.begin() + static_cast<std::ptrdiff_t>(count), cost_.end(), 0);
    // Backward: the fewest bits from each position to the block's end. A
    // match may take any length up to its longest; the lengths beyond are
    // masked rather than branched over, so the loop has a fixed count.
    for (std::size_t i = count; i-- > first;) {
      const std::uint32_t* after = &cost_[i + kMinMatch];
      const unsigned longest = lengths[i];
      std::uint32_t cheapest = kUnreachable;
      for (unsigned n = 0; n <= kMaxMatch - kMinMatch; ++n) {
        std::uint32_t c = n + kMinMatch <= longest ? after[n] : kUnreachable;
        cheapest = std::min(cheapest, c);
      }
      cost_[i] = std::min(kLiteralBits + cost_[i + 1], kMatchBits + cheapest);
    }
    // Forward: the tokens that make those costs.
    std::size_t i = first;
    while (i < count) {
      std::int64_t p = from + static_cast<std::int64_t>(i);
      std::size_t length = 1;
      if (cost_[i] != kLiteralBits + cost_[i + 1]) {
        length = lengths[i];
        while (kMatchBits + cost_[i + length] != cost_[i]) --length;
      }
      bool ok = length == 1 ? tokens_.Literal(*At(p))
                            : tokens_.Match(static_cast<std::uint64_t>(p) - kSize, distances[i] + 1u, length);
      if (!ok) return -1;
      i += length;
    }
    return from + static_cast<std::int64_t>(i);
  }

  ByteReader& input_;
  std::uint64_t length_;
  TokenWriter tokens_;
  std::size_t batch_;  // positions per batch: small files need no more than they have
  std::vector<std::uint8_t> buffer_;
  std::int64_t base_ = 0;     // position of buffer_[0]
  std::int64_t dataEnd_ = 0;  // position after the last byte read
  bool eof_ = false;
  std::vector<std::uint8_t> matchLength_;
  std::vector<std::uint16_t> matchDistance_;  // distance - 1
  std::vector<std::uint32_t> cost_;  // bits from a position of the block to its end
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
