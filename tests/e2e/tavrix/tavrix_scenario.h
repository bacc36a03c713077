// The MS Mail connector's scenarios: a fresh machine with the maker's common
// folder, a package built by zentris-pack whose INSTALLDIR section carries
// the gateway stand-in as pordex32.exe, and zentris-setup running
// tavrix_setup.so on it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/connector_machine.h"

namespace zentris::test {

// Where the standard install puts things.
inline const std::string kMsMailDirectory = "C:\\ZENTRIS\\MSMail";
inline const std::string kExecutable = kMsMailDirectory + "\\pordex32.exe";
inline const std::string kCommonDirectory = "c:\\Program Files\\Common Files\\KELDRIM";
inline const std::string kSystemDirectory = "C:\\windows\\system32";
inline const std::string kMsMailService = "KELDRIM.Tavrix";
inline const std::string kConfigurationKey = "software\\KELDRIM\\Services\\Tavrix";
inline const std::string kCurrentVersionKey = kConfigurationKey + "\\CurrentVersion";
inline const std::string kSettingsKey = kCurrentVersionKey + "\\Settings";
inline const std::string kManagedKey = "software\\KELDRIM\\Managed Applications\\Tavrix";
inline const std::string kArchiveLog = kCommonDirectory + "\\Tavrix.arclog";
inline const std::string kSharedDllsKey = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

class TavrixScenario : public ::testing::Test {
 protected:
  TavrixScenario() : TavrixScenario(std::make_unique<ConnectorMachine>()) {}
  // On a machine prepared for something else as well.
  explicit TavrixScenario(std::unique_ptr<ConnectorMachine> prepared);

  // A package of the given generation (1 or 2: newer versions and texts)
  // at C:\Transfer\NAME.
  void BuildPackage(int generation, const std::string& name);

  // The parameters of an install as a host gives them; later lines replace
  // earlier ones of the same name.
  static std::vector<std::string> InstallParameters(const std::string& logPath);

  // zentris-setup ENTRY tavrix_setup.so with the parameters.
  ProgramResult Run(const std::string& entry, const std::vector<std::string>& parameters) const;
  // The standard install (generation 1 package), which must succeed.
  void Install(const std::vector<std::string>& extra = {}) const;

  // The setup log at the Windows path.
  std::string Log(const std::string& windowsPath) const;
  // Compares that log with expected/NAME.log beside the tests.
  void ExpectLog(const std::string& windowsPath, const std::string& name) const;

  // `sc start NAME` or `sc stop NAME`, then waits until the service runs or
  // has stopped (sc returns while it is still pending).
  void StartService(const std::string& name) const { ControlService("start", name, "RUNNING"); }
  void StopService(const std::string& name) const { ControlService("stop", name, "STOPPED"); }

  // The text of a file installed from a package (its generation tag).
  std::string Text(const std::string& windowsPath) const { return machine.ReadFile(windowsPath); }

 private:
  void ControlService(const std::string& verb, const std::string& name, const std::string& awaited) const;

  std::unique_ptr<ConnectorMachine> owned_;  // before the reference to it

 protected:
  ConnectorMachine& machine;
};

}  // namespace zentris::test
