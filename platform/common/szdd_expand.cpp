// The SZDD expander. The output buffer doubles as the LZSS window: it keeps
// the last 4096 bytes written in front of the bytes being produced, so a match
// is one copy from a fixed distance back instead of a walk around a ring.
// Whole flag groups are decoded without bounds checks while the input holds a
// complete group and the output has room for one; only the last bytes of a
// file take the careful path.
#include <algorithm>
#include <bit>
#include <cstring>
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

class Expander {
 public:
  Expander(ByteReader& input, std::uint32_t length, ByteWriter& output)
      : input_(input), output_(output), remaining_(length),
        in_(kChunk + kMaxGroupInput + kReadSlack), out_(kSize + kChunk + kCopySlack) {
    std::fill(out_.begin(), out_.begin() + kSize, kFill);
    ip_ = iend_ = in_.data();
    op_ = out_.data() + kSize;
  }

  ExpandResult Run() {
    while (remaining_ > 0) {
      if (static_cast<std::size_t>(iend_ - ip_) < kMaxGroupInput && !Refill())
        return Finish(ExpandStatus::kReadError);
      if (static_cast<std::size_t>(out_.data() + kSize + kChunk - op_) < kMaxGroupOutput && !Flush())
        return Finish(ExpandStatus::kWriteError);
      if (static_cast<std::size_t>(iend_ - ip_) >= kMaxGroupInput && remaining_ >= kMaxGroupOutput) {
        FastGroup();
      } else if (!CarefulGroup()) {
        return Finish(ExpandStatus::kTruncated);
      }
    }
    return Finish(ExpandStatus::kDone);
  }

 private:
  // Moves the unread input to the front and reads until a whole group is
  // there or the input ends.
  bool Refill() {
    if (eof_) return true;
    std::size_t have = static_cast<std::size_t>(iend_ - ip_);
    std::memmove(in_.data(), ip_, have);
    ip_ = in_.data();
    iend_ = in_.data() + have;
    while (!eof_ && static_cast<std::size_t>(iend_ - ip_) < kMaxGroupInput) {
      std::ptrdiff_t n = input_.Read(iend_, static_cast<std::size_t>(in_.data() + in_.size() - kReadSlack - iend_));
      if (n < 0) return false;
      if (n == 0) eof_ = true;
      iend_ += n;
    }
    return true;
  }

  // Writes the bytes produced and keeps the last window's worth as history.
  bool Flush() {
    std::uint8_t* produced = out_.data() + kSize;
    std::size_t count = static_cast<std::size_t>(op_ - produced);
    if (count == 0) return true;
    if (!output_.Write(produced, count)) return false;
    written_ += count;
    std::memmove(out_.data(), op_ - kSize, kSize);
    op_ = produced;
    return true;
  }

  ExpandResult Finish(ExpandStatus status) {
    if (!Flush() && status != ExpandStatus::kReadError) status = ExpandStatus::kWriteError;
    return {status, written_};
  }

  // The distance back from the current byte to a window position; 0 (the
  // position about to be overwritten) is the byte a whole window back.
  static std::size_t Distance(std::uint32_t ring, std::uint32_t position) {
    return ((ring - position - 1) & kMask) + 1;
  }

  static std::uint32_t Position(const std::uint8_t* pair) {
    return pair[0] | static_cast<std::uint32_t>(pair[1] & 0xF0) << 4;
  }

  static std::size_t Length(const std::uint8_t* pair) { return (pair[1] & 0x0F) + kMinMatch; }

  void FastGroup() {
    std::uint8_t* op = op_;
    const std::uint8_t* ip = ip_;
    std::uint32_t ring = ring_;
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
      const std::uint8_t* from = op - Distance(ring, Position(ip));
      ip += 2;
      if (op - from >= 8) {
        // Eight bytes at a time: each piece is already written before it is read.
        std::memcpy(op, from, 8);
        std::memcpy(op + 8, from + 8, 8);
        if (length > 16) std::memcpy(op + 16, from + 16, 2);
      } else {
        for (std::size_t k = 0; k < length; ++k) op[k] = from[k];  // a short repeat
      }
      op += length;
      ring += static_cast<std::uint32_t>(length);
      if (left == 0) break;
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
  std::vector<std::uint8_t> in_;
  std::vector<std::uint8_t> out_;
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
