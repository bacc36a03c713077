// Setup logs compared with an expected log kept beside the test, line by
// line, timestamps aside. ZENTRIS_WRITE_EXPECTED=1 writes the actual log as
// the new expectation (review the diff before committing it).
#pragma once

#include <string>
#include <vector>

namespace zentris::test {

// The lines of a setup log without their "YYYYMMDD HH:MM:SS " stamps; a line
// without a well-formed stamp is kept whole, so the comparison shows it.
std::vector<std::string> UntimedLogLines(const std::string& log);

// A value that depends on the build or the run (the size of a program in a
// package, say), written in the expected file as its placeholder.
struct LogPlaceholder {
  std::string placeholder;  // "{install bytes}"
  std::string value;        // "5551386"
};

// Compares a setup log with the expected file (a plain text file of untimed
// lines, placeholders standing for their values) and reports every differing
// line as a test failure.
void ExpectLogMatches(const std::string& log, const std::string& expectedFile,
                      const std::vector<LogPlaceholder>& placeholders = {});

}  // namespace zentris::test
