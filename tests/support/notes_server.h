// A machine prepared as a Lotus Notes server on which the connector is
// installed: the Notes program directory with nnotes.dll and notes.ini on
// the search path, a data directory, and the connector's package in the
// transfer directory.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "support/connector_machine.h"
#include "support/expected_log.h"

namespace zentris::test {

inline constexpr char kNotesDirectory[] = "C:\\Lotus\\Domino";
inline constexpr char kNotesDataDirectory[] = "C:\\Lotus\\Domino\\Data";
inline constexpr char kInstallDirectory[] = "C:\\Program Files\\KELDRIM\\Quillex";
inline constexpr char kSharedDirectory[] = "c:\\Program Files\\Common Files\\KELDRIM";
inline constexpr char kLogPath[] = "C:\\Temp\\setup.log";
inline constexpr char kServiceName[] = "KELDRIM.Quillex";
inline constexpr char kServiceKey[] = "software\\KELDRIM\\Services\\Quillex";

// Versions of the package's DLLs; an upgrade package raises them.
struct PackageVersions {
  int gatewayDll = 10;  // 2.50.0.N
  int sharedDll = 1;    // 1.N.0.0
  int systemDll = 1;    // 3.N.0.0
  // Bytes drawn from the package's tag that follow the gateway program, the
  // gateway DLL and the mail template, for copies that take their time.
  std::size_t padding = 0;
  // Bytes of the same kind that follow the mail template alone.
  std::size_t templatePadding = 0;
  // The gateway program's bytes; empty: the gateway stand-in itself.
  std::string gatewayProgram = {};
};

class NotesServer : public ConnectorMachine {
 public:
  NotesServer();

  // Builds C:\Transfer\quillex.pkg with the given versions.
  void BuildQuillexPackage(const PackageVersions& versions, const std::string& tag);

  // The parameter lines of a normal install; `extra` lines follow (a later
  // line with the same name replaces the value).
  static std::vector<std::string> InstallParameters(const std::vector<std::string>& extra = {});
  static std::vector<std::string> UpgradeParameters(const std::vector<std::string>& extra = {});
  static std::vector<std::string> RemoveParameters(const std::vector<std::string>& extra = {});

  ProgramResult Install(const std::vector<std::string>& extra = {}) const;
  ProgramResult Upgrade(const std::vector<std::string>& extra = {}) const;
  ProgramResult Remove(const std::vector<std::string>& extra = {}) const;

  std::string SetupLog() const { return ReadFile(kLogPath); }
  // The package's byte counts, which follow the size of the gateway program.
  std::vector<LogPlaceholder> LogPlaceholders() const;
  // The file version of a DLL on the machine, "a.b.c.d", or "" without one.
  std::string FileVersion(const std::string& windowsPath) const;
};

// The files a package built by BuildQuillexPackage installs, by section.
struct InstalledFile {
  const char* section;
  std::string path;
};
std::vector<InstalledFile> QuillexFiles();

}  // namespace zentris::test
