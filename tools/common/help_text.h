// Help text within a width: the words of a text in lines after a lead.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zentris {

// The columns the tools' help keeps within.
constexpr std::size_t kHelpWidth = 100;

// `lead` (padded with blanks to `column`), then the words of `text` in lines
// of at most `width` columns, each line after the first indented to
// `column`; ends in a line feed.
std::string Wrapped(std::string lead, std::size_t column, std::string_view text, std::size_t width = kHelpWidth);

}  // namespace zentris
