// "1 member", "2 members": a count with its noun in the right number.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zentris {

inline std::string Counted(std::size_t count, std::string_view singular) {
  return std::to_string(count) + " " + std::string(singular) + (count == 1 ? "" : "s");
}

}  // namespace zentris
