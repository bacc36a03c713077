#include "toolkit/package/word_list.h"

namespace package {
namespace {
bool IsSeparator(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n'; }
}  // namespace

void WordList::Split(std::u16string_view line) {
  words_.clear();
  std::size_t i = 0;
  for (;;) {
    while (i < line.size() && IsSeparator(line[i])) ++i;
    if (i == line.size()) return;
    if (line[i] == u'"') {
      std::size_t close = line.find(u'"', i + 1);
      if (close == std::u16string_view::npos) close = line.size();
      words_.emplace_back(line.substr(i + 1, close - i - 1));
      i = close == line.size() ? close : close + 1;
      continue;
    }
    std::size_t start = i;
    while (i < line.size() && !IsSeparator(line[i])) ++i;
    words_.emplace_back(line.substr(start, i - start));
  }
}

}  // namespace package
