// A whole machine copied to a new machine root: machine.conf, system.db (the
// registry and the services, through SQLite's online backup) and every drive
// with its files' DOS attributes. The copy stands on its own: each drive of
// the copy lives in the copy's drives/ folder, whichever host folder the
// original maps it to, so nothing done on the copy reaches the original.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "machine_admin/machine.h"
#include "machine_admin/machine_error.h"
#include "tree_copy.h"

namespace platform::posix::machine_copy {

enum class CopiedServices {
  kAsRecorded,  // the store as it is (a snapshot: the record of a moment)
  kStopped,     // services held stopped (a machine to run things on)
};

struct CopyOutcome {
  // Services whose process ran on the original; held stopped in a copy of
  // kind kStopped, since a process is not copied.
  std::vector<std::u16string> runningOnOriginal;
  // The machine's files a copy of kind FileData::kLinked links to.
  std::vector<LinkedFile> linkedFiles;
};

// Refuses a machine that one of its drives holds (a drive mapped to the root
// or above it): copying or restoring it would take the machine into itself.
Expected<void> CheckCopyable(const Machine& machine);

// Copies `source` into the new directory `target` (which must not exist).
// `leaveOut` names host directories no drive copy descends into. A copy
// whose files are linked is marked as a throwaway copy before its first
// link is made, so its file layer never writes through one.
// `reached` is told of each directory of a drive as for CopyTree, by its
// Windows path ("C:", "C:\Temp").
using DriveDirectoryReached = std::function<void(const std::u16string& windowsPath, int fromDir, int toDir)>;
Expected<void> CopyMachine(const Machine& source, const std::string& target, CopiedServices services,
                           CopyOutcome& outcome, const std::vector<std::string>& leaveOut = {},
                           FileData data = FileData::kCopied, const DriveDirectoryReached& reached = {});

// The host folder of a drive inside a machine copy: drives/LETTER.
std::string CopiedDriveFolder(const std::string& copyRoot, char letter);

// Writes a whole file through a temporary beside it and a rename, so that a
// failure leaves the old file.
Expected<void> ReplaceFile(const std::string& path, const std::string& bytes);

}  // namespace platform::posix::machine_copy
