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

// A program started in the background, for runs side by side or one killed
// at a chosen moment; what it prints goes to files until it has ended.
class StartedProgram {
 public:
  explicit StartedProgram(const std::vector<std::string>& argv);
  ~StartedProgram();  // kills a program that still runs
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  // Waits for its end; what it printed and its exit code (128 + the signal
  // for a program ended by one).
  ProgramResult Wait();
  // Kills it (SIGKILL) and waits for its end.
  ProgramResult Kill();
  // Waits up to `seconds` until its standard output holds the text; true
  // when it does.
  bool AwaitOutput(const std::string& text, int seconds) const;

 private:
  int pid_ = -1;
  std::string outputDirectory_;
  ProgramResult result_;
};

// The lines of a text, without their line ends (CR LF or LF).
std::vector<std::string> Lines(const std::string& text);

}  // namespace zentris::test
