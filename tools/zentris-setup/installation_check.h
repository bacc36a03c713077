// zentris-setup verify: is a connector's install still as it left the
// machine? The files come from the archive log (what the install recorded)
// and are compared with the package's members (size, version, SHA-256 of
// the expanded member); the registry values and the service come from the
// connector's own lists of what its install writes. Nothing is changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "toolkit/setup/connector_catalog.h"
#include "toolkit/setup/install_footprint.h"
#include "toolkit/setup/param_list.h"

namespace zentris {

struct FileFacts {
  std::uint64_t size = 0;
  std::string version;  // "" without a version resource
  std::string sha256;
};

enum class FileState {
  kIntact,
  kChanged,
  kKept,  // differs, but an install would keep it (never overwritten, or a newer version)
  kMissing,
  kUnreadable,  // there, but it cannot be read
  kUnknown,     // recorded, there, but no member of the package installs it
  kUnrecorded,  // a member the install copies that the archive log does not hold
};

struct FileCheck {
  FileState state = FileState::kIntact;
  std::string section;
  std::string path;                      // as recorded (kUnrecorded: the member's file name)
  std::vector<std::string> differences;  // "size", "version", "sha256"
  std::optional<FileFacts> expected;     // from the package
  std::optional<FileFacts> found;        // on the machine
  std::string problem;                   // kUnreadable: why
};

enum class ValueState { kIntact, kDiffers, kMissing };

struct ValueCheck {
  ValueState state = ValueState::kIntact;
  setup::ExpectedValue expected;
  std::string found;  // as reg query shows it ("REG_SZ text"); empty when missing
};

enum class ServiceState { kIntact, kDiffers, kMissing };

struct ServiceCheck {
  ServiceState state = ServiceState::kIntact;
  std::string name;
  std::string executable;      // what the install registers
  std::string foundImagePath;  // empty when missing
};

struct InstallationReport {
  std::string library;
  std::string package;     // the package's path on the machine
  std::string archiveLog;  // the archive log's path on the machine
  std::vector<FileCheck> files;
  std::vector<ValueCheck> values;
  ServiceCheck service;

  bool Intact() const;
};

// The report, or why the check cannot be made (the package or the archive
// log cannot be read): one line.
std::variant<InstallationReport, std::string> CheckInstallation(const setup::ConnectorCatalog& catalog,
                                                                const setup::InstallFootprint& footprint,
                                                                setup::ParamList& list);

// True when an install copies (or keeps) the file: not a drift.
bool IsWhole(FileState state);

}  // namespace zentris
