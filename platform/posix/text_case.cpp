// Names compared as Windows compares them: each UTF-16 code unit through the
// upcase table, the simple uppercase mapping of the Unicode data (generated
// at configure time; characters outside the Basic Multilingual Plane, and
// lone surrogates, keep their value, as they do on Windows).
#include <algorithm>
#include <iterator>

#include "platform/text.h"

namespace platform {
namespace {

struct UpcasePair {
  char16_t from;
  char16_t to;
};

constexpr UpcasePair kUpcasePairs[] = {
#include "upcase_pairs.inc"
};

static_assert(std::is_sorted(std::begin(kUpcasePairs), std::end(kUpcasePairs),
                             [](const UpcasePair& a, const UpcasePair& b) { return a.from < b.from; }));

}  // namespace

char16_t FoldCase(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  auto found = std::lower_bound(std::begin(kUpcasePairs), std::end(kUpcasePairs), c,
                                [](const UpcasePair& pair, char16_t value) { return pair.from < value; });
  return (found != std::end(kUpcasePairs) && found->from == c) ? found->to : c;
}

bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

std::u16string UpperCase(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out) c = FoldCase(c);
  return out;
}

}  // namespace platform
