// A throwaway copy of the current machine, for a trial run that must leave
// the machine as it is (zentris-setup --preview).
//
// Made beside the machine (ROOT/.preview.PID.XXXXXX, never copied into
// snapshots or diffs) and selected for this process and the processes it
// starts. Each service that runs on the machine is started in the copy as
// well, so that a run that stops it stops the copy's process, never the
// machine's. Remove() (or the destructor) ends every process that runs on
// the copy, selects the machine again and deletes the copy. A copy left by
// a preview that was killed is deleted by the next one. The copy's links
// never lead out of it (ConfinedLink).
#pragma once

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "machine_admin/machine.h"
#include "machine_admin/machine_error.h"

namespace platform::posix::machine_copy {

struct MachineContent;
struct LinkedFile;
class RegistryWatch;
class DirectoryWatch;

// A symbolic link on a drive of the machine, as the copy has it: one that
// leads into a drive of the machine leads to the same place in the copy; any
// other is not followed in the copy (what a run would do behind it cannot be
// shown, and the run fails where it would go through it).
struct ConfinedLink {
  std::u16string path;    // its Windows path, "C:\Temp"
  std::string target;     // its target on the machine, as the link holds it
  bool followed = false;  // into a drive of the machine
};

class ThrowawayMachine {
 public:
  // Copies `machine` (the current machine) and selects the copy.
  static Expected<std::unique_ptr<ThrowawayMachine>> Make(const Machine& machine);
  ~ThrowawayMachine();
  ThrowawayMachine(const ThrowawayMachine&) = delete;
  ThrowawayMachine& operator=(const ThrowawayMachine&) = delete;

  const std::string& Root() const { return root_; }
  const std::string& OriginalRoot() const { return originalRoot_; }
  // The services started in the copy because they run on the machine.
  const std::vector<std::u16string>& StartedServices() const { return started_; }
  // Those that would not start there, with the reason.
  const std::vector<std::pair<std::u16string, std::string>>& ServicesNotStarted() const { return notStarted_; }

  // The links on the copy's drives, in the order found.
  const std::vector<ConfinedLink>& Links() const { return links_; }
  // Reads the machine and the copy for a comparison, as
  // ReadMachinesToCompare does, once: what is the same on both sides as the
  // copy was made is left unread. Of the registry, while the machine's has
  // not changed since, only the values of the keys the copy's processes
  // changed are read (on both sides); of the drives, no directory that
  // nothing below it changed on either side is walked.
  // With `countsOnly`, as for a summary, a file on one side only is not read.
  Expected<void> ReadForComparison(MachineContent& machineContent, MachineContent& copyContent,
                                   bool countsOnly = false);

  // Gives the links of a content read from the copy the targets they have on
  // the machine: a diff then shows only what the run changed.
  void ShowMachineTargets(MachineContent& copyContent) const;

  // The machine's files the copy borrowed that changed on the machine since
  // the copy was made (written, replaced or removed by another process), by
  // their Windows paths in order: the copy may have seen such a change, and
  // what a diff shows of them may be it rather than the run's. A change that
  // keeps the file's inode, size and modification time (of its attributes
  // alone, say) is not seen.
  std::vector<std::u16string> ChangedOnMachine() const;

  // Waits (up to half a minute) until no service of the copy is start or
  // stop pending any more: a run may return while the service it started
  // is still on its way.
  void SettleServices() const;

  Expected<void> Remove();

 private:
  ThrowawayMachine() = default;
  void StartServices(const std::vector<std::u16string>& names);
  Expected<void> ReadRegistries(MachineContent& machineContent, MachineContent& copyContent) const;

  std::string originalRoot_;
  std::string folder_;  // holds the copy
  std::string root_;
  bool removed_ = false;
  std::vector<std::u16string> started_;
  std::vector<std::pair<std::u16string, std::string>> notStarted_;
  std::vector<ConfinedLink> links_;
  Machine original_;
  std::vector<LinkedFile> borrowed_;  // as each was when it was linked
  std::unique_ptr<RegistryWatch> watch_;                         // the machine's database, from before the copy
  std::unordered_map<std::u16string, std::string> copyFolders_;  // by folded Windows path
  std::future<Expected<void>> earlyRemoval_;                     // of what the comparison leaves unread
  std::unique_ptr<DirectoryWatch> directories_;  // both sides' directories, from before their entries were read
};

}  // namespace platform::posix::machine_copy
