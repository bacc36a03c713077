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

// Compares a setup log with the expected file (a plain text file of untimed
// lines) and reports every differing line as a test failure.
void ExpectLogMatches(const std::string& log, const std::string& expectedFile);

}  // namespace zentris::test
