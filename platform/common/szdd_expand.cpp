// The SZDD expander. The output buffer doubles as the LZSS window: it keeps
// the last 4096 bytes written in front of the bytes being produced, so a match
// is one copy from a fixed distance back instead of a walk around a ring.
// Flag groups are decoded without bounds checks for as many groups as the
// input surely holds and the output surely has room for; only the last bytes
// of a file take the careful path.
#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/szdd.h"
#include "szdd_window.h"

namespace platform::szdd {
namespace {

using namespace window;

constexpr std::size_t kChunk = 64 * 1024;
// Literals and matches are copied in whole words: up to 24 bytes written
// past the output, up to 8 read past the input.
constexpr std::size_t kCopySlack = 32;
constexpr std::size_t kReadSlack = 8;
constexpr std::size_t kInputSize = kChunk + kMaxGroupInput + kReadSlack;
constexpr std::size_t kOutputSize = kSize + kChunk + kCopySlack;

// The expander's two buffers, about 136 KB. A package of many small members
// would spend more time allocating and clearing them than expanding, so
// finished expansions leave theirs for the next; each expansion has a set of
// its own while it runs, whatever the threads.
struct Buffers {
  std::unique_ptr<std::uint8_t[]> input;
  std::unique_ptr<std::uint8_t[]> output;
};

class BufferPool {
 public:
  Buffers Take() {
    {
      std::lock_guard lock(mutex_);
      if (!spare_.empty()) {
        Buffers buffers = std::move(spare_.back());
        spare_.pop_back();
        return buffers;
      }
    }
    return {std::make_unique_for_overwrite<std::uint8_t[]>(kInputSize),
            std::make_unique_for_overwrite<std::uint8_t[]>(kOutputSize)};
  }

  void Give(Buffers buffers) {
    std::lock_guard lock(mutex_);
    if (spare_.size() < kKept) spare_.push_back(std::move(buffers));
  }

 private:
  static constexpr std::size_t kKept = 8;  // as many as expansions usually run at once
  std::mutex mutex_;
  std::vector<Buffers> spare_;
};

// A cache: buffers of finished expansions, taken by the next.
BufferPool& Pool() {
  static BufferPool pool;
  return pool;
}

// The distance back from the current byte to a window position; 0 (the
// position about to be overwritten) is the byte a whole window back.
std::size_t Distance(std::uint32_t ring, std::uint32_t position) { return ((ring - position - 1) & kMask) + 1; }

std::uint32_t Position(const std::uint8_t* pair) {
  return pair[0] | static_cast<std::uint32_t>(pair[1] & 0xF0) << 4;
}

std::size_t Length(const std::uint8_t* pair) { return (pair[1] & 0x0F) + kMinMatch; }

// A repeat of 2 to 7 bytes (out of line, so that the common copies keep
// their registers). The first word is the pattern laid out from the bytes
// before the match, so no byte waits for the one before it; the rest comes a
// word at a time from a whole number of periods back that is at least a word.
[[gnu::noinline]] void CopyShortRepeat(std::uint8_t* op, std::size_t distance, std::size_t length) {
  const std::uint8_t* from = op - distance;
  static constexpr std::uint8_t kPhase[8][8] = {
      {}, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 2, 0, 1, 2, 0, 1},
      {0, 1, 2, 3, 0, 1, 2, 3}, {0, 1, 2, 3, 4, 0, 1, 2}, {0, 1, 2, 3, 4, 5, 0, 1}, {0, 1, 2, 3, 4, 5, 6, 0}};
  static constexpr std::size_t kPeriods[8] = {0, 8, 8, 9, 8, 10, 12, 14};
  std::uint8_t pattern[8];
  for (std::size_t k = 0; k < 8; ++k) pattern[k] = from[kPhase[distance][k]];
  std::memcpy(op, pattern, 8);
  const std::size_t back = kPeriods[distance];
  std::memcpy(op + 8, op + 8 - back, 8);
  if (length > 16) std::memcpy(op + 16, op + 16 - back, 8);
}

// A match of up to 18 bytes from `distance` back (1..4096, so it may overlap
// itself), written in whole words: up to 24 bytes.
inline void CopyMatch(std::uint8_t* op, std::size_t distance, std::size_t length) {
  const std::uint8_t* from = op - distance;
  if (distance >= 8) {
    // Three words whatever the length, each written before it is read: one
    // branch fewer on input where lengths vary from match to match.
    std::memcpy(op, from, 8);
    std::memcpy(op + 8, from + 8, 8);
    std::memcpy(op + 16, from + 16, 8);
    return;
  }
  if (distance == 1) {  // a run of one byte, as in zero padding
    std::memset(op, from[0], 24);
    return;
  }
  CopyShortRepeat(op, distance, length);
}

class Expander {
 public:
  Expander(ByteReader& input, std::uint32_t length, ByteWriter& output)
      : input_(input), output_(output), remaining_(length), buffers_(Pool().Take()) {
    std::fill(buffers_.output.get(), buffers_.output.get() + kSize, kFill);
    ip_ = iend_ = buffers_.input.get();
    op_ = Produced();
  }

  ~Expander() { Pool().Give(std::move(buffers_)); }
  Expander(const Expander&) = delete;
  Expander& operator=(const Expander&) = delete;

  ExpandResult Run() {
    while (remaining_ > 0) {
      if (InputLeft() < kMaxGroupInput && !Refill()) return Finish(ExpandStatus::kReadError);
      if (OutputRoom() < kMaxGroupOutput && !Flush(true)) return Finish(ExpandStatus::kWriteError);
      std::size_t groups = std::min({InputLeft() / kMaxGroupInput, OutputRoom() / kMaxGroupOutput,
                                     static_cast<std::size_t>(remaining_ / kMaxGroupOutput)});
      if (groups > 0) {
        FastGroups(groups);
      } else if (!CarefulGroup()) {
        return Finish(ExpandStatus::kTruncated);
      }
    }
    return Finish(ExpandStatus::kDone);
  }

 private:
  std::uint8_t* Produced() const { return buffers_.output.get() + kSize; }
  std::size_t InputLeft() const { return static_cast<std::size_t>(iend_ - ip_); }
  std::size_t OutputRoom() const { return static_cast<std::size_t>(Produced() + kChunk - op_); }

  // Moves the unread input to the front and reads until a whole group is
  // there or the input ends.
  bool Refill() {
    if (eof_) return true;
    std::uint8_t* start = buffers_.input.get();
    std::size_t have = InputLeft();
    std::memmove(start, ip_, have);
    ip_ = start;
    iend_ = start + have;
    while (!eof_ && InputLeft() < kMaxGroupInput) {
      std::ptrdiff_t n = input_.Read(iend_, static_cast<std::size_t>(start + kInputSize - kReadSlack - iend_));
      if (n < 0) return false;
      if (n == 0) eof_ = true;
      iend_ += n;
    }
    return true;
  }

  // Writes the bytes produced; when more are to come, keeps the last
  // window's worth as history.
  bool Flush(bool keepHistory) {
    std::size_t count = static_cast<std::size_t>(op_ - Produced());
    if (count == 0) return true;
    if (!output_.Write(Produced(), count)) return false;
    written_ += count;
    if (keepHistory) {
      std::memmove(buffers_.output.get(), op_ - kSize, kSize);
      op_ = Produced();
    }
    return true;
  }

  ExpandResult Finish(ExpandStatus status) {
    if (!Flush(false) && status != ExpandStatus::kReadError) status = ExpandStatus::kWriteError;
    return {status, written_};
  }

  // `groups` whole flag groups; the caller has made sure the input holds
  // them and the output has room for them.
  void FastGroups(std::size_t groups) {
    std::uint8_t* op = op_;
    const std::uint8_t* ip = ip_;
    std::uint32_t ring = ring_;
    for (; groups > 0; --groups) {
      unsigned flags = *ip++;  // the bits above the tokens left are 0
      unsigned left = kTokensPerFlag;
      for (;;) {
        // A run of literals is copied eight at a time; the bytes copied past
        // the run are overwritten by what follows.
        auto literals = static_cast<unsigned>(std::countr_one(flags));
        std::memcpy(op, ip, 8);
        op += literals;
        ip += literals;
        ring += literals;
        flags >>= literals;
        left -= literals;
        if (left == 0) break;
        flags >>= 1;
        --left;
        std::size_t length = Length(ip);
        CopyMatch(op, Distance(ring, Position(ip)), length);
        ip += 2;
        op += length;
        ring += static_cast<std::uint32_t>(length);
        if (left == 0) break;
      }
    }
    remaining_ -= static_cast<std::uint32_t>(op - op_);
    ring_ = ring;
    op_ = op;
    ip_ = ip;
  }

  // One group with every byte checked; false when the input ended first.
  bool CarefulGroup() {
    if (ip_ == iend_) return false;
    unsigned flags = *ip_++;
    for (std::size_t bit = 0; bit < kTokensPerFlag && remaining_ > 0; ++bit, flags >>= 1) {
      std::size_t length = 1;
      if (flags & 1) {
        if (ip_ == iend_) return false;
        *op_ = *ip_++;
      } else {
        if (iend_ - ip_ < 2) return false;
        length = std::min<std::size_t>(Length(ip_), remaining_);
        const std::uint8_t* from = op_ - Distance(ring_, Position(ip_));
        ip_ += 2;
        for (std::size_t k = 0; k < length; ++k) op_[k] = from[k];
      }
      op_ += length;
      ring_ += static_cast<std::uint32_t>(length);
      remaining_ -= static_cast<std::uint32_t>(length);
    }
    return true;
  }

  ByteReader& input_;
  ByteWriter& output_;
  std::uint32_t remaining_;
  Buffers buffers_;
  const std::uint8_t* ip_ = nullptr;
  std::uint8_t* iend_ = nullptr;
  std::uint8_t* op_ = nullptr;
  std::uint32_t ring_ = kStartPosition;  // window position of the next byte, unmasked
  std::uint64_t written_ = 0;
  bool eof_ = false;
};

}  // namespace

ExpandResult ExpandData(ByteReader& input, std::uint32_t length, ByteWriter& output) {
  return Expander(input, length, output).Run();
}

}  // namespace platform::szdd
