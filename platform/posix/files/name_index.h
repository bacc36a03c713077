// Case-insensitive names on the host. Windows names resolve whatever their
// letter case and keep the case they were created with; the host's file
// system compares bytes. A path is found first as it is spelled (one stat);
// a component missing in that spelling is looked up in the name index of its
// host directory: every entry's name by its upper-cased form, built by
// listing the directory once.
//
// An index is valid while its directory's stamp (device, inode, modification
// and change times in ns, size, link count) is the one it was built at, and
// no other process of the machine announced a change of the directory in the
// gate's ring (machine_gate.h), which catches changes that fall into one
// tick of a coarse file system clock. The process's own changes update its
// indexes in place (DirectoryChange), so a directory being filled is listed
// once, not once per file. Lookups through an index and changes run under
// the gate; so two processes never create names that differ only in case.
//
// A process that has no current index of a large directory first tries the
// one the machine saved (saved_name_index.h), and saves its own listing when
// the directory's stamp is old enough to show any later change.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "held_directory.h"

namespace platform::posix {

// Where a Windows path's components lie under a drive's host root.
struct HostLookup {
  std::string host;                // components as they exist, the rest as given
  bool exists = false;             // host names an entry (stat() succeeds)
  bool parentIsDirectory = false;  // host's directory exists and is a directory
  struct stat st{};                // of host, when it exists
  HeldDirectory directory;         // of host's directory, when the lookup went through its index
};

// Under the gate, a path whose directory (as spelled) this process holds a
// current index of is looked up in that index first: one stat of the
// directory per hold, and none of a name the index lacks.
HostLookup FindHostPath(const std::string& root, const std::vector<std::u16string>& components);

// A change of one host directory's entries by this process, under the gate:
// made known to the other processes before it happens, and to this
// process's index once it has happened (Added, Removed). The destructor
// takes the directory's new stamp.
class DirectoryChange {
 public:
  explicit DirectoryChange(std::string hostDirectory);
  ~DirectoryChange();
  DirectoryChange(const DirectoryChange&) = delete;
  DirectoryChange& operator=(const DirectoryChange&) = delete;

  void Added(std::string_view name);
  void Removed(std::string_view name);

 private:
  std::string directory_;
  bool changed_ = false;
};

// The last component of a host path, and the directory it lies in.
std::string_view HostBaseName(std::string_view host);

// For the gate: forget indexes another process made stale.
void ForgetDirectory(std::uint64_t directoryHash);
void ForgetAllDirectories();

}  // namespace platform::posix
