#include "szdd_match_finder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "szdd_window.h"

namespace platform::szdd {
namespace {

using namespace window;

// Tree nodes visited per position: deep walks only arise on inputs full of
// near repeats, where a long match has usually been seen on the way.
constexpr int kMaxDepth = 48;
// More than a window back from any position for a long while: no position.
constexpr std::uint32_t kNone = 0x80000000u;

std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Common prefix of a and b from byte `from` on, at most `limit` bytes in
// all; reads whole words.
std::size_t MatchLength(const std::uint8_t* a, const std::uint8_t* b, std::size_t from, std::size_t limit) {
  std::size_t n = from;
  while (n < limit) {
    std::uint64_t diff = Load64(a + n) ^ Load64(b + n);
    if (diff != 0) {
      if constexpr (std::endian::native == std::endian::little)
        n += static_cast<std::size_t>(std::countr_zero(diff)) / 8;
      else
        n += static_cast<std::size_t>(std::countl_zero(diff)) / 8;
      return std::min(n, limit);
    }
    n += 8;
  }
  return limit;
}

// How `there` compares with `here` over the longest match: the bytes they
// share from `from` on, and whether `there` is smaller at the first byte that
// differs. The byte comes from the words already loaded, not from memory.
struct Comparison {
  std::size_t length;
  bool smaller;
};

Comparison Compare(const std::uint8_t* here, const std::uint8_t* there, std::size_t from) {
  for (std::size_t n = from; n < kMaxMatch; n += 8) {
    std::uint64_t mine = Load64(here + n);
    std::uint64_t theirs = Load64(there + n);
    std::uint64_t diff = mine ^ theirs;
    if (diff == 0) continue;
    unsigned shift = 0;
    if constexpr (std::endian::native == std::endian::little)
      shift = static_cast<unsigned>(std::countr_zero(diff)) & ~7u;
    else
      shift = 56 - (static_cast<unsigned>(std::countl_zero(diff)) & ~7u);
    std::size_t length = n + (std::endian::native == std::endian::little ? shift : 56 - shift) / 8;
    if (length >= kMaxMatch) break;
    return {length, ((theirs >> shift) & 0xFF) < ((mine >> shift) & 0xFF)};
  }
  return {kMaxMatch, false};
}

std::size_t Hash3(const std::uint8_t* p, int bits) {
  std::uint32_t key = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                      static_cast<std::uint32_t>(p[2]) << 16;
  return (key * 2654435761u) >> (32 - bits);
}

}  // namespace

MatchFinder::MatchFinder() : head_(std::size_t{1} << kHeadBits, kNone), children_(2 * kSlots, kNone) {}

MatchFinder::Match MatchFinder::FindAndInsert(const PositionedBytes& bytes, std::int64_t position,
                                              std::size_t limit) {
  const std::uint8_t* here = bytes.At(position);
  // The tree orders positions by their next kMaxMatch bytes; the few
  // positions at the end of the input that lack them are searched directly.
  if (limit < kMaxMatch) return Scan(here, position, limit);

  const auto now = static_cast<std::uint32_t>(position);
  std::uint32_t& root = head_[Hash3(here, kHeadBits)];
  std::uint32_t candidate = root;
  root = now;
  // Where the walk hangs the next smaller and the next larger position, and
  // how many bytes all positions on that side share with this one.
  std::uint32_t* smaller = &children_[2 * (now & (kSlots - 1))];
  std::uint32_t* larger = smaller + 1;
  std::size_t smallerShared = 0;
  std::size_t largerShared = 0;
  Match best;
  for (int depth = kMaxDepth;; --depth) {
    std::size_t distance = now - candidate;
    if (depth == 0 || distance - 1 >= kSize) {
      *smaller = *larger = kNone;
      break;
    }
    const std::uint8_t* there = here - distance;
    std::uint32_t* pair = &children_[2 * (candidate & (kSlots - 1))];
    auto [length, less] = Compare(here, there, std::min(smallerShared, largerShared));
    if (length == kMaxMatch) {  // the same bytes: this position takes its place
      best = {length, distance};
      *smaller = pair[0];
      *larger = pair[1];
      break;
    }
    bool longer = length > best.length;
    best.distance = longer ? distance : best.distance;
    best.length = longer ? length : best.length;
    // Below a smaller position the rest of the walk is among its larger
    // children, and the other way round. Selects rather than branches: the
    // side is a coin toss.
    *(less ? smaller : larger) = candidate;
    smaller = less ? pair + 1 : smaller;
    larger = less ? larger : pair;
    smallerShared = less ? length : smallerShared;
    largerShared = less ? largerShared : length;
    candidate = pair[less ? 1 : 0];
  }
  if (best.length < kMinMatch) return {};
  // Checked once more against the bytes, so that the tree's bookkeeping can
  // never make a match that is not there.
  best.length = MatchLength(here, here - best.distance, 0, kMaxMatch);
  return best.length < kMinMatch ? Match{} : best;
}

void MatchFinder::Insert(const PositionedBytes& bytes, std::int64_t position, std::size_t limit) {
  // Only the tree keeps positions; the last ones of a file are never entered.
  if (limit == kMaxMatch) FindAndInsert(bytes, position, limit);
}

MatchFinder::Match MatchFinder::Scan(const std::uint8_t* here, std::int64_t position, std::size_t limit) {
  // Further back than the file's first bytes and a match's length there are
  // only the initial spaces: one distance stands for all of them.
  std::size_t reach = static_cast<std::size_t>(std::min<std::int64_t>(kSize, position - static_cast<std::int64_t>(kSize - kMaxMatch)));
  Match best;
  for (std::size_t distance = 1; distance <= reach && best.length < limit; ++distance) {
    std::size_t length = MatchLength(here, here - distance, 0, limit);
    if (length > best.length) best = {length, distance};
  }
  return best.length < kMinMatch ? Match{} : best;
}

}  // namespace platform::szdd
