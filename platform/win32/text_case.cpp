// Names compared as the system compares them: through its own upcase table
// (CompareStringOrdinal ignoring case), and upper-cased without regard to
// any language (the invariant locale).
#include "platform/text.h"
#include "win32/windows_include.h"

namespace platform {

char16_t FoldCase(char16_t c) {
  wchar_t in = static_cast<wchar_t>(c);
  wchar_t out = in;
  if (::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, &in, 1, &out, 1, nullptr, nullptr, 0) != 1) {
    return c;
  }
  return static_cast<char16_t>(out);
}

bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return ::CompareStringOrdinal(reinterpret_cast<const wchar_t*>(a.data()), static_cast<int>(a.size()),
                                reinterpret_cast<const wchar_t*>(b.data()), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

std::u16string UpperCase(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) out.push_back(FoldCase(c));
  return out;
}

}  // namespace platform
