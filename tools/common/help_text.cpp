#include "common/help_text.h"

#include <sstream>

namespace zentris {

std::string Wrapped(std::string lead, std::size_t column, std::string_view text, std::size_t width) {
  if (lead.size() < column)
    lead.resize(column, ' ');
  else if (!lead.empty())
    lead += ' ';
  std::string out = lead;
  std::size_t used = lead.size();
  bool lineStart = true;
  std::istringstream words{std::string(text)};
  std::string word;
  while (words >> word) {
    if (!lineStart && used + 1 + word.size() > width) {
      out += "\n" + std::string(lead.size(), ' ');
      used = lead.size();
      lineStart = true;
    }
    if (!lineStart) {
      out += ' ';
      ++used;
    }
    out += word;
    used += word.size();
    lineStart = false;
  }
  return out + "\n";
}

}  // namespace zentris
