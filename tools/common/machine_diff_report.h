// A machine diff as the tools print it (zentris-machine diff, zentris-setup
// --preview): a short text for people, grouped into registry, files and
// services, and one JSON document for scripts (docs/machine-diff.md lists its
// fields). Registry data is shown as reg.exe shows it.
#pragma once

#include <ostream>
#include <string>

#include "machine_admin/machine_diff.h"

namespace zentris {

using platform::posix::machine_copy::MachineDiff;

// One line per change under a heading per group, then a line that counts
// them ("No differences." for an empty diff).
void PrintDiffText(std::ostream& out, const MachineDiff& diff);

// The counts per kind of change, one line per group:
//   registry keys: 3 added, 0 removed
//   values: 12 added, 1 changed, 0 removed
void PrintDiffSummary(std::ostream& out, const MachineDiff& diff);

// `from` and `to` name the two sides (a snapshot, a machine root).
void PrintDiffJson(std::ostream& out, const MachineDiff& diff, const std::string& from, const std::string& to);

}  // namespace zentris
