// What a machine holds, in the terms of Windows, read from its root for a
// comparison: the registry's keys and values, the files and directories of
// its drives (size, SHA-256, DOS attributes), and its services
// (configuration and state). Entries are found by their folded (upper-case)
// names, as Windows compares them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "machine_admin/machine_error.h"

namespace platform::posix::machine_copy {

struct RegistryEntry {
  std::u16string key;   // "SOFTWARE\KELDRIM", below HKEY_LOCAL_MACHINE ("" for the root)
  std::u16string name;  // value name, "" for the default value
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
};

struct FileEntry {
  std::u16string path;  // "C:\Program Files\x.dll"
  bool directory = false;
  std::uint64_t size = 0;
  std::string sha256;            // lower-case hex; empty for a directory
  std::uint32_t attributes = 0;  // read-only, hidden, system (0x1, 0x2, 0x4)
  // A symbolic link: its target as the link holds it (a host path), compared
  // as text; nothing behind it is read.
  std::optional<std::string> link;
  // The host file a regular file is (device and inode), for a comparison:
  // two sides that are one host file hold the same bytes.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

struct ServiceEntry {
  std::u16string name;
  // Configuration, from the service's key.
  std::uint32_t type = 0;
  std::uint32_t start = 0;
  std::uint32_t errorControl = 0;
  std::u16string imagePath;
  std::optional<std::u16string> displayName;
  std::u16string group;
  std::uint32_t tag = 0;
  std::vector<std::u16string> dependencies;
  std::u16string objectName;
  // State, from the service store.
  std::uint32_t state = 1;  // stopped
  std::int64_t pid = 0;
  std::uint32_t exitCode = 0;
  std::uint32_t serviceExitCode = 0;
  bool markedForDelete = false;
};

struct MachineContent {
  std::unordered_map<std::u16string, std::u16string> keys;    // folded path -> spelled path
  std::unordered_map<std::u16string, RegistryEntry> values;   // folded key + "\n" + folded name
  std::unordered_map<std::u16string, FileEntry> files;        // folded path
  std::unordered_map<std::u16string, ServiceEntry> services;  // folded name
};

enum class ServiceReading {
  kLive,        // a machine in use: a service whose process has gone reads as stopped
  kAsRecorded,  // a snapshot: the states as they were recorded
};

// Reads the machine at `root`, which must exist (it is never created here).
Expected<void> ReadMachineContent(const std::string& root, ServiceReading reading, MachineContent& content);

// The two machines of a comparison, each read as ReadMachineContent reads
// one, both at once. A file that is one host file on both sides (a throwaway
// copy's borrowed file) is compared without reading its bytes: it holds the
// same on both, and its SHA-256 stays empty on both.
// What of the two machines a comparison may leave unread, as their maker
// knows (a preview's copy, say).
struct ComparisonScope {
  bool drivesOnly = false;  // the registry and the services are left to the caller
  // Directories (by folded Windows path, "C:\DATA") whose subtrees are the
  // same on both sides: neither side's is walked.
  std::function<bool(const std::u16string& folded)> unchangedDirectory;
  // False for a count of the changes alone: a regular file that is on one
  // side only is not read (its size, SHA-256 and attributes stay unknown).
  bool filesOnOneSideRead = true;
};
Expected<void> ReadMachinesToCompare(const std::string& fromRoot, ServiceReading fromReading, MachineContent& from,
                                     const std::string& toRoot, ServiceReading toReading, MachineContent& to,
                                     const ComparisonScope& scope = {});

}  // namespace platform::posix::machine_copy
