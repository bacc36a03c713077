// The command lines that run a gateway service executable with one of its
// switches ("-install", "-update", "-remove", "-erase").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace setup {

// "PATH SWITCH" or "PATH SWITCH ARGUMENT". The path is quoted when it holds a
// blank (and is not quoted already, as a service's ImagePath may be), since
// an unquoted path with blanks lets C:\Program.exe run in its place; the
// argument is quoted (by CommandLineToArgv's rules) when it holds a blank or
// a double quote. Anything else, an empty argument too, goes in unchanged.
std::u16string ServiceCommandLine(std::u16string_view pathName, std::u16string_view switchText,
                                  std::optional<std::u16string_view> argument);

}  // namespace setup
