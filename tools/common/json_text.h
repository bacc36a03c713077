// JSON text for the tools' --json views: a UTF-8 string as a JSON string.
#pragma once

#include <string>
#include <string_view>

namespace zentris::json {

// "text" with the quote, the backslash and the control characters escaped;
// other characters stay UTF-8.
std::string String(std::string_view utf8);

}  // namespace zentris::json
