// The Windows rules for taking a command line apart and putting one together.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The arguments of a command line after the program's name, split as the C
// runtime and CommandLineToArgvW split them.
std::vector<std::u16string> SplitArguments(std::u16string_view arguments);

// An argument quoted so that SplitArguments gives it back unchanged.
std::u16string QuoteArgument(std::u16string_view argument);

}  // namespace platform
