#include "toolkit/package/zip_file.h"

namespace package {
namespace {
// ".." and any other component of only dots and blanks with two dots or
// more: Windows trims trailing dots and blanks from names, so such a
// component is never a plain file name and may be taken as the parent.
bool IsParentComponent(std::u16string_view component) {
  std::size_t dots = 0;
  for (char16_t c : component) {
    if (c == u'.') {
      ++dots;
    } else if (c != u' ') {
      return false;
    }
  }
  return dots >= 2;
}
}  // namespace

bool IsContainedFileName(std::u16string_view fileName) {
  if (fileName.empty()) return true;
  if (fileName.front() == u'\\' || fileName.front() == u'/') return false;
  if (fileName.find(u':') != std::u16string_view::npos) return false;
  std::size_t start = 0;
  while (start <= fileName.size()) {
    std::size_t end = fileName.find_first_of(u"\\/", start);
    if (end == std::u16string_view::npos) end = fileName.size();
    if (IsParentComponent(fileName.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace package
