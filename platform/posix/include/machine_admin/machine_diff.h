// What differs between two machines: registry keys and values, files and
// directories, services. "From" is the older side (a snapshot, another
// machine, the machine before a previewed run), "to" the newer one; an entry
// only in "to" is added, one only in "from" removed. Each list is sorted by
// its folded path or name, so the same two machines always give the same
// diff.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "machine_admin/machine_content.h"

namespace platform::posix::machine_copy {

struct KeyChange {
  std::u16string path;
  bool added = false;  // else removed
};

template <typename Entry>
struct Change {
  std::optional<Entry> from;  // none: added
  std::optional<Entry> to;    // none: removed
};

using ValueChange = Change<RegistryEntry>;
using FileChange = Change<FileEntry>;
using ServiceChange = Change<ServiceEntry>;

struct MachineDiff {
  std::vector<KeyChange> keys;
  std::vector<ValueChange> values;  // by key, then value name
  std::vector<FileChange> files;
  std::vector<ServiceChange> services;

  bool Empty() const { return keys.empty() && values.empty() && files.empty() && services.empty(); }
};

MachineDiff CompareMachines(const MachineContent& from, const MachineContent& to);

// Whether two entries of a service differ in configuration, or in state.
bool ConfigDiffers(const ServiceEntry& a, const ServiceEntry& b);
bool StateDiffers(const ServiceEntry& a, const ServiceEntry& b);

}  // namespace platform::posix::machine_copy
