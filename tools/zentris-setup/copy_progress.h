// Progress of a run's package copy, on standard error: the members copied of
// the package's total, their bytes and the time so far. It is read from the
// setup log as the run writes it (a "Copy section" line per section the run
// copies, then one "Unpacking - " line per member), so the libraries need no
// hook of their own. On a terminal one line is rewritten in place; otherwise
// a plain line every few seconds.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/progress_line.h"

namespace zentris {

class CopyProgress {
 public:
  // A member of the package that the entry point may copy.
  struct Member {
    std::string section;
    std::uint64_t size = 0;
  };

  // Starts watching when the run keeps a log, copies a package (ArchiveFile
  // under TransferDir) and its library's sections are known; else does
  // nothing. `entryMask` is the entry point's setup::EntryPoints bit.
  CopyProgress(const std::string& parameterText, const std::string& library, unsigned entryMask, std::ostream& out,
               bool terminal);
  // Stops watching (on destruction) and prints the last line.
  CopyProgress(const CopyProgress&) = delete;
  CopyProgress& operator=(const CopyProgress&) = delete;

 private:
  void Look(bool last);
  void NoteSection(std::string_view sectionAndDestination);

  ProgressLine line_;
  std::string log_;  // the host file of the setup log
  std::uint64_t offset_ = 0;
  std::vector<Member> members_;     // in package order
  std::set<std::string> sections_;  // those the run's log says it copies
  std::chrono::steady_clock::time_point start_;
  std::size_t copied_ = 0;
  std::size_t shown_ = 0;
  std::string pending_;  // a line of the log not yet ended
  std::optional<ProgressPoller> poller_;  // last: it stops before the rest goes
};

}  // namespace zentris
