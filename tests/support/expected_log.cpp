#include "support/expected_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>

#include "support/run_program.h"

namespace zentris::test {

std::vector<std::string> UntimedLogLines(const std::string& log) {
  static const std::regex stamp("^[0-9]{8} [0-9]{2}:[0-9]{2}:[0-9]{2} ");
  std::vector<std::string> out;
  for (const auto& line : Lines(log)) {
    out.push_back(std::regex_search(line, stamp) ? line.substr(18) : "<no timestamp> " + line);
  }
  return out;
}

namespace {

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); !from.empty() && at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

void ExpectLogMatches(const std::string& log, const std::string& expectedFile,
                      const std::vector<LogPlaceholder>& placeholders) {
  std::vector<std::string> actual = UntimedLogLines(log);
  if (const char* write = std::getenv("ZENTRIS_WRITE_EXPECTED"); write && std::string(write) == "1") {
    std::ofstream out(expectedFile, std::ios::binary | std::ios::trunc);
    for (auto line : actual) {
      for (const auto& p : placeholders) line = ReplaceAll(line, p.value, p.placeholder);
      out << line << "\n";
    }
    return;
  }
  std::ifstream in(expectedFile, std::ios::binary);
  ASSERT_TRUE(in.good()) << "no expected log " << expectedFile;
  std::vector<std::string> expected =
      Lines(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  for (auto& line : expected) {
    for (const auto& p : placeholders) line = ReplaceAll(line, p.placeholder, p.value);
  }
  std::size_t n = std::max(actual.size(), expected.size());
  int reported = 0;
  for (std::size_t i = 0; i < n && reported < 20; ++i) {
    std::string a = i < actual.size() ? actual[i] : "<missing>";
    std::string e = i < expected.size() ? expected[i] : "<missing>";
    if (a != e) {
      ADD_FAILURE() << expectedFile << " line " << (i + 1) << "\n  expected: " << e << "\n  actual:   " << a;
      ++reported;
    }
  }
}

}  // namespace zentris::test
