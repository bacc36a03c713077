#include "toolkit/package/file_checks.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace package {
namespace {

constexpr std::size_t kPartLimit = 11;  // characters of a part that are looked at

// atoi of at most the first 11 characters: blanks, a sign, then digits; a
// value beyond 32 bits saturates, as the runtime's atoi does.
std::int32_t PartValue(std::u16string_view part) {
  part = part.substr(0, kPartLimit);
  std::size_t i = 0;
  while (i < part.size() && (part[i] == u' ' || (part[i] >= u'\t' && part[i] <= u'\r'))) ++i;
  bool negative = false;
  if (i < part.size() && (part[i] == u'+' || part[i] == u'-')) negative = part[i++] == u'-';
  std::int64_t value = 0;
  for (; i < part.size() && part[i] >= u'0' && part[i] <= u'9'; ++i)
    value = value * 10 + (part[i] - u'0');  // 11 digits fit in 64 bits
  if (negative) value = -value;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// Takes the next part off `text`. False when no "." is left before the
// fourth part.
bool NextPart(std::u16string_view& text, int index, std::int32_t& value) {
  std::size_t dot = text.find(u'.');
  if (dot == std::u16string_view::npos) {
    if (index < 3) return false;
    value = PartValue(text);
    text = {};
    return true;
  }
  value = PartValue(text.substr(0, dot));
  text.remove_prefix(dot + 1);
  return true;
}

}  // namespace

int CompareVersions(std::u16string_view package, std::u16string_view installed) {
  for (int i = 0; i < 4; ++i) {
    std::int32_t ours = 0;
    std::int32_t theirs = 0;
    if (!NextPart(package, i, ours)) return 1;
    if (!NextPart(installed, i, theirs)) return 1;
    if (theirs < ours) return 1;
    if (theirs > ours) return 0;
  }
  return 0;
}

}  // namespace package
