// Finding Windows paths on the host, and the statuses of host failures.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "../path_names.h"
#include "held_directory.h"
#include "machine_admin/machine.h"
#include "platform/status.h"

namespace platform::posix {

// A Windows path as it lies on this machine: its full form, its host path,
// what the lookup saw there, and the DOS device its last name stands for. A
// device name names the device in every directory that exists
// ("C:\d\nul.txt"; in a missing one the path is not found); the machine has
// the null device, no console (its programs run detached from any) and no
// serial or parallel ports.
struct LocatedPath {
  WindowsPath windows;
  std::string host;
  bool exists = false;             // host names an entry; st is its stat()
  bool parentIsDirectory = false;  // host's directory exists and is a directory
  struct stat st{};
  DosDevice device = DosDevice::kNone;
  HeldDirectory directory;  // of host's directory, when the lookup went through its index

  // Where host calls reach the path: its name relative to the directory the
  // lookup held, within the lookup's gate hold; else the whole host path.
  struct At {
    int directory;
    const char* name;
  };
  At HostAt() const;

  // The status of a path that does not exist: 3 when its directory is
  // missing or is not a directory, 2 otherwise.
  Status Missing() const { return parentIsDirectory ? kFileNotFound : kPathNotFound; }
  // The host directory the path lies in.
  std::string HostDirectory() const;
};

// Finds a Windows path on the current machine. On failure sets the status
// and gives nothing: 3 without a usable drive (or machine), 53 for a network
// path, 123 for a name with a character that names may not hold, 206 for a
// name longer than 255 characters. Wildcards may stand in the last component
// when allowWildcards is set.
std::optional<LocatedPath> Locate(std::u16string_view path, bool allowWildcards = false);

// The status of a call on a device the machine lacks: 6 for the console, 2
// for a port.
Status AbsentDeviceStatus(DosDevice device);

// A file named with a separator after its name ("C:\d\file.txt\").
inline bool FileNamedAsDirectory(const LocatedPath& located, const struct stat& st) {
  return located.windows.endsInSeparator && !S_ISDIR(st.st_mode);
}

// The status for a path that does not exist: 3 when its directory is missing
// or is not a directory, 2 otherwise.
Status MissingStatus(const std::string& host);

// The Win32 status for a failed host call's errno.
Status StatusFromErrno(int error);

// The directory part of a host path.
std::string HostParent(const std::string& host);

// Sets the status and gives false, for the seam's BOOL calls.
inline bool Fail(Status status) {
  SetLastError(status);
  return false;
}

// stat() of a host path; false when it does not exist.
bool HostStat(const std::string& host, struct stat* st);

}  // namespace platform::posix
