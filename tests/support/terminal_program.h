// Runs a program with a pseudo-terminal as its standard input, output and
// error, as a person at a terminal would, and collects what it wrote there.
// The terminal is in raw mode, so the bytes are the program's own (a line
// feed stays a line feed).
#pragma once

#include <string>
#include <vector>

namespace zentris::test {

struct TerminalResult {
  int exitCode = -1;
  std::string transcript;  // standard output and error, as they met on the terminal
};

// argv[0] as RunProgram takes it; `environment` entries (NAME=VALUE) are
// added to this process's environment.
TerminalResult RunOnTerminal(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {});

}  // namespace zentris::test
