// A restore that is all or nothing across the registry and every drive.
//
// Everything the snapshot brings is first staged beside the machine, in a
// folder of the root named .restore.NAME.XXXXXX (NAME the snapshot):
//   drives/X      drive X's files as the snapshot has them
//   old/X         drive X's files as they are, for a drive that cannot be
//                 swapped in one rename (another file system, a mount point)
//   system.db     the snapshot's registry and services; old.db the machine's
//   machine.conf  the snapshot's; old.conf the machine's
// Then the switch record (switch) is written and flushed, and only then is
// anything of the machine changed: the registry, each drive (its folder and
// the staged one swapped by one rename), machine.conf. The record decides
// the restore: a restore killed before it leaves the machine as it was, one
// killed after it is completed by the next command of the machine, which
// repeats each step that is not done yet (FinishInterruptedRestores in
// machine_admin/snapshots.h). A
// finished switch renames the folder to .restore.NAME.XXXXXX.done before it
// removes it, so that what is left of it is never taken for a restore to do.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "machine_admin/machine_error.h"
#include "unique_fd.h"

namespace platform::posix::machine_copy {

// Held by a restore and by whoever finishes one, for the whole of it: an
// exclusive flock on the machine root, which a killed holder drops.
class RestoreLock {
 public:
  static Expected<RestoreLock> Take(const std::string& root);

 private:
  explicit RestoreLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

class StagedRestore {
 public:
  // A new staging folder for a restore of `snapshot` into the machine at
  // `root` (whose RestoreLock the caller holds).
  static Expected<StagedRestore> Begin(const std::string& root, const std::string& snapshot);
  // Removes the staging folder, unless its switch began.
  ~StagedRestore();
  StagedRestore(StagedRestore&& other) noexcept;
  StagedRestore(const StagedRestore&) = delete;
  StagedRestore& operator=(const StagedRestore&) = delete;
  StagedRestore& operator=(StagedRestore&&) = delete;

  // Stages the drive mapped to the host folder `host` with the files of
  // `files` (a snapshot's copy of it).
  Expected<void> AddDrive(char letter, const std::string& host, const std::string& files);
  // Where the snapshot's store goes (the caller copies it there).
  std::string Database() const;
  // Stages the snapshot's machine.conf and keeps the machine's own store and
  // machine.conf beside, for a switch that fails on the way to go back.
  Expected<void> AddConfig(const std::string& snapshotConfig);

  // Writes the switch record and switches the machine over. A failure on
  // the way switches back what was switched; if that fails too, the error
  // says that the next command of the machine completes the restore.
  Expected<void> SwitchIn();

  struct Drive {
    char letter = 'C';
    std::string host;     // the drive's folder
    bool swapped = true;  // by one rename, else emptied and copied
    dev_t device = 0;     // of the staged folder (swapped drives)
    ino_t inode = 0;
  };

 private:
  StagedRestore(std::string root, std::string folder, std::string snapshot, bool canSwap);

  std::string root_;
  std::string folder_;  // empty once handed on
  std::string snapshot_;
  bool canSwap_;  // this file system swaps two names in one rename
  bool switching_ = false;
  std::vector<Drive> drives_;
};

}  // namespace platform::posix::machine_copy
