// Matching names against FindFirstFile patterns.
#pragma once

#include <string_view>

namespace platform::posix {

// "*" matches any run of characters, "?" any one; letter case is ignored.
// "*.*" matches every name, also one without a dot.
bool MatchesPattern(std::u16string_view pattern, std::u16string_view name);

}  // namespace platform::posix
