// The emulated machine: a directory with machine.conf, the drives' files and
// system.db. Every posix backend area finds its machine here.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine_admin/machine_error.h"

namespace platform::posix {

enum class DriveType { kRemovable = 2, kFixed = 3, kRemote = 4, kCdrom = 5, kRamdisk = 6 };

// The drive types by their names in machine.conf ("fixed", "cdrom", ...),
// letter case aside.
std::optional<DriveType> ParseDriveType(const std::string& word);
const char* DriveTypeName(DriveType type);

struct Drive {
  char letter = 'C';  // upper case
  DriveType type = DriveType::kFixed;
  std::string hostDirectory;  // absolute host path of the drive's root
};

struct MachineConfig {
  unsigned codePage = 1252;
  std::u16string windowsDirectory = u"C:\\windows";
  std::u16string systemDirectory = u"C:\\windows\\system32";
  std::u16string currentDirectory = u"C:\\";
  std::vector<std::u16string> path;  // the PATH of the machine, in order
  std::vector<std::string> privileges = {"SeRestorePrivilege", "SeBackupPrivilege"};
  std::vector<Drive> drives;
};

// A Windows path taken apart: drive letter and its components (no ".", ".."
// or empty components left, trailing periods and blanks stripped as Win32
// strips them), or a network path.
struct WindowsPath {
  char drive = 0;  // 0: a network (UNC) path or no usable root
  bool network = false;
  std::vector<std::u16string> components;
  bool endsInSeparator = false;  // "C:\d\x\": x can only be a directory
  std::u16string Text() const;   // "C:\a\b"
  bool operator==(const WindowsPath& other) const = default;
};

// True for a path in the Win32 file namespace (\\?\) or device namespace
// (\\.\). Resolve takes "\\?\C:\..." as written and "\\.\C:\..." as C:\....
bool NamespacePrefix(std::u16string_view path);

// A full path on a drive (C:\dir, either slash) taken apart as Resolve takes
// it apart, without any base to resolve against; nothing for a relative
// (dir), drive-relative (C:dir), rooted (\dir) or network path.
std::optional<WindowsPath> ParseDrivePath(std::u16string_view text);

class Machine {
 public:
  // The root of this process's machine (SelectMachine, ZENTRIS_MACHINE, or
  // the user's default machine).
  static std::string ChosenRoot();

  // Loads the machine, creating a default one where the root or its
  // machine.conf does not exist. Fails with a one-line reason: a bad line is
  // named by file and line, a root that cannot be read says so.
  static Expected<void> Load(const std::string& root, Machine& machine);
  // The machine at `root` whose machine.conf holds `text`.
  static Expected<void> Parse(const std::string& root, const std::string& text, Machine& machine);
  static Expected<void> Create(const std::string& root);

  const std::string& Root() const { return root_; }
  const MachineConfig& Config() const { return config_; }
  std::string ConfigPath() const { return root_ + "/machine.conf"; }
  std::string DatabasePath() const { return root_ + "/system.db"; }

  const Drive* FindDrive(char letter) const;

  // Makes a full Windows path of a path that may be relative or drive
  // relative, with "." and ".." resolved and names stripped as Win32 strips
  // them (path_names.h); both slashes separate. The base of a relative path
  // is the current directory as parsed at load, so resolving never depends
  // on resolving anything else.
  WindowsPath Resolve(std::u16string_view path) const;

  // The host path of a Windows path. Each component that exists in another
  // letter case is taken as it exists; the rest keep the given spelling.
  // Nothing when the path has no drive mapped on this machine.
  std::optional<std::string> HostPath(std::u16string_view path) const;
  std::optional<std::string> HostPath(const WindowsPath& path) const;

  // The Windows path of a host path that lies on one of the drives
  // ("C:\\dir\\file"); nothing for a host path outside them.
  std::optional<std::u16string> WindowsPathOf(const std::string& hostPath) const;

 private:
  std::string root_;
  MachineConfig config_;
  WindowsPath current_{'C', false, {}};  // config_.currentDirectory taken apart
};

// The machine of this process, loaded on first use. Nothing when it cannot be
// loaded; LoadError() then tells why.
const Machine* CurrentMachine();
std::string LoadError();
// Forgets the loaded machine (after SelectMachine, and in tests).
void ResetCurrentMachine();
// Changes with every ResetCurrentMachine: what a process keeps about the
// machine's files (the gate's descriptor, name indexes) is dropped then.
std::uint64_t MachineLoadCount();

// The directories of a ";"-separated list, empty entries left out.
std::vector<std::u16string> SplitPathList(std::u16string_view text);

// machine.conf written for a machine with the given settings.
std::string FormatConfig(const MachineConfig& config, const std::string& root);

}  // namespace platform::posix
