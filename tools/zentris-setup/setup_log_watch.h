// --verbose: the lines that one run appends to its setup log (the details
// the library logs but never passes to the host), found by the log's size
// before and after the run.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace zentris {

class SetupLogWatch {
 public:
  // Notes where the log named by LogPath in the parameter text (read as the
  // library reads it) ends before the run.
  explicit SetupLogWatch(const std::string& parameterText);

  // Prints the lines appended since, each as the log holds it, or why there
  // are none.
  void PrintAppended(std::ostream& out) const;

 private:
  std::optional<std::u16string> path_;  // no LogPath: the run keeps no log
  std::uint64_t sizeBefore_ = 0;
};

}  // namespace zentris
