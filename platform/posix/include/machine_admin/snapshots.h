// Snapshots of the machine: consistent copies kept under the machine root in
// snapshots/NAME, each a machine of its own (machine.conf, system.db,
// drives/) with a record beside it (snapshot.info: when it was taken, which
// host folders its drives came from, which services ran) and the machine's
// machine.conf as it stood (original.conf). Copies, diffs and restores of the
// machine never look into snapshots/.
//
// A restore brings back the registry, the services and every drive's files
// with their DOS attributes, all or nothing: a killed restore leaves the
// machine as one snapshot or the other, once the next command has run. A
// process is never part of a snapshot: a service that ran when the snapshot
// was taken comes back stopped.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine_admin/machine.h"
#include "machine_admin/machine_error.h"

namespace platform::posix::machine_copy {

struct SnapshotInfo {
  std::string name;
  std::string created;  // "2026-12-21 13:40:12 UTC"
  std::vector<std::u16string> runningServices;
};

// A snapshot name is 1 to 64 letters, digits, '.', '_' and '-', starting
// with a letter or digit: never a path.
bool IsSnapshotName(std::string_view name);
extern const char kSnapshotNameRule[];

std::string SnapshotsFolder(const Machine& machine);
std::string SnapshotRoot(const Machine& machine, const std::string& name);

// The snapshot's record; an error when there is no such snapshot.
Expected<SnapshotInfo> ReadSnapshot(const Machine& machine, const std::string& name);

// Takes a snapshot of the current machine (`machine`). Fails when one of
// that name exists. Called under the machine's setup run mutex, as the tools
// do: it removes what snapshots killed while being made left.
Expected<void> CreateSnapshot(const Machine& machine, const std::string& name, SnapshotInfo& info);

Expected<void> ListSnapshots(const Machine& machine, std::vector<SnapshotInfo>& snapshots);

// Restores the machine from the snapshot; refuses while a service of the
// machine runs (its process would go on against the restored machine).
// `heldStopped` gets the services that ran when the snapshot was taken.
Expected<void> RestoreSnapshot(const Machine& machine, const std::string& name,
                               std::vector<std::u16string>& heldStopped);

Expected<void> DeleteSnapshot(const Machine& machine, const std::string& name);

// What every command of the machine at `root` does before anything else: a
// restore that was killed after it began to change the machine is completed,
// the staging folder of one killed before is removed (the machine is as it
// was), and so are the leftovers of finished ones. One line for each, to show
// the user ("completed an interrupted restore of snapshot B"). Waits while a
// restore runs.
Expected<std::vector<std::string>> FinishInterruptedRestores(const std::string& root);

}  // namespace platform::posix::machine_copy
