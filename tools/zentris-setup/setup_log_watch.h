// --verbose: the lines that one run appends to its setup log (the details
// the library logs but never passes to the host), found by the log's size
// before and after the run.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace zentris {

class SetupLogWatch {
 public:
  // Notes where the log named by LogPath in the parameter text (read as the
  // library reads it) ends before the run.
  explicit SetupLogWatch(const std::string& parameterText);

  // Reads the lines appended since (UTF-8, without their line ends); call
  // once, after the run.
  void ReadAppended();

  // Prints the lines appended, each as the log holds it, or why there are
  // none.
  void PrintAppended(std::ostream& out) const;

  // Prints how many of the appended lines tell of an error and the first
  // few kinds of them; nothing when none does. A run that did not fail
  // leaves out the keys and services it looked for and did not find.
  void PrintErrorSummary(std::ostream& out, bool runFailed) const;

 private:
  std::optional<std::u16string> path_;  // no LogPath: the run keeps no log
  std::uint64_t sizeBefore_ = 0;
  std::optional<std::vector<std::string>> appended_;  // none: the log cannot be read
  std::uint32_t readError_ = 0;
};

}  // namespace zentris
