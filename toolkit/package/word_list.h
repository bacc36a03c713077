// WordList: the words of an archive log line. Words are separated by spaces,
// tabs and line feeds; a word in double quotes may hold them and may be
// empty. There is no escape character.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace package {

class WordList {
 public:
  // Replaces the list with the words of `line`.
  void Split(std::u16string_view line);

  std::size_t Count() const { return words_.size(); }
  const std::u16string& operator[](std::size_t index) const { return words_[index]; }
  const std::vector<std::u16string>& Words() const { return words_; }

 private:
  std::vector<std::u16string> words_;
};

}  // namespace package
