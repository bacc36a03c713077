// Finding the program a command line names, as CreateProcess does.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::posix {

struct Program {
  std::u16string windowsPath;  // full Windows path of the program
  std::string host;            // its host path
  std::u16string arguments;    // the command line after the program's name
};

// Sets the status and gives nothing when there is no such program (2, also
// when its directory is missing), it is a directory (5) or not a host
// executable (193).
std::optional<Program> FindProgram(std::optional<std::u16string_view> applicationName,
                                   std::u16string_view commandLine);

}  // namespace platform::posix
