// Runs one of the project's programs (or any host program) and collects what
// it printed and its exit code.
#pragma once

#include <string>
#include <vector>

namespace zentris::test {

struct ProgramResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs argv[0] (a name in the build's bin directory, or a path) with the
// given standard input.
ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& input = {});

std::string BinPath(const std::string& name);

// The lines of a text, without their line ends (CR LF or LF).
std::vector<std::string> Lines(const std::string& text);

}  // namespace zentris::test
