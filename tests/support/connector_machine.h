// A fresh emulated machine for the connectors' end-to-end scenarios, seen
// the way a person would look at it: through zentris-machine's reg and sc
// commands, the files on its drives and the setup log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_machine.h"

namespace zentris::test {

struct RegistryValue {
  std::string type;  // "REG_SZ", "REG_DWORD", ...
  std::string data;  // as reg query prints it ("0x67" for a DWORD)
};

// The wait hint, in ms, that the connectors' gateways announce here.
inline constexpr std::uint32_t kShortWaitHint = 50;

class ConnectorMachine {
 public:
  // The connectors' gateways (KELDRIM.Quillex, KELDRIM.Tavrix) ask for waits
  // of kShortWaitHint and report within them: the setup runs as a child on
  // the real clock and sleeps out every wait hint of a start or stop.
  ConnectorMachine();

  const TempMachine& Machine() const { return machine_; }
  std::string Host(const std::string& windowsPath) const;

  // zentris-machine on this machine.
  ProgramResult Admin(const std::vector<std::string>& args) const;
  // zentris-setup ENTRY LIBRARY with the parameter lines.
  ProgramResult Setup(const std::string& entry, const std::string& library,
                      const std::vector<std::string>& parameters) const;
  // The same run where no file may grow beyond `maxFileBytes`: a write past
  // it fails as on a full disk.
  ProgramResult SetupOnAFullDisk(const std::string& entry, const std::string& library,
                                 const std::vector<std::string>& parameters, std::size_t maxFileBytes) const;
  // The same run started in the background.
  std::unique_ptr<StartedProgram> StartSetup(const std::string& entry, const std::string& library,
                                             const std::vector<std::string>& parameters) const;

  // What `reg query KEY /v NAME` shows, or nothing when it finds no value.
  std::optional<RegistryValue> RegValue(const std::string& key, const std::string& name) const;
  bool KeyExists(const std::string& key) const;
  void RegAdd(const std::string& key, const std::string& name, const std::string& type,
              const std::string& data) const;
  // The state word of `sc query NAME` ("RUNNING", "STOPPED", ...), or "" when
  // there is no such service.
  std::string ServiceState(const std::string& name) const;
  // Waits up to `seconds` for ServiceState(name) to be `state`; true when it is.
  bool AwaitServiceState(const std::string& name, const std::string& state, int seconds) const;

  bool FileExists(const std::string& windowsPath) const;
  std::string ReadFile(const std::string& windowsPath) const;
  void WriteFile(const std::string& windowsPath, const std::string& bytes) const;
  // The gateway stand-in copied to the Windows path.
  void WriteGatewayExecutable(const std::string& windowsPath) const;

  // A host scratch directory for package sources and manifests.
  const std::string& Scratch() const { return scratch_.Path(); }
  // Builds a package from the manifest text (sources relative to Scratch())
  // and puts it at the Windows path.
  void BuildPackage(const std::string& manifest, const std::string& windowsPath);
  // The bytes of the last package's members in the given sections (all
  // sections when none are given), as the installer adds them up.
  long long PackageBytes(const std::vector<std::string>& sections = {}) const;

  // Writes the four rule hive files into the scratch directory; each holds a
  // key "Rule" with a string value "Origin" = tag + the file's name.
  void WriteRuleHiveSources(const std::string& tag) const;

 private:
  TempMachine machine_;
  TempDirectory scratch_;
  std::vector<std::pair<std::string, long long>> memberBytes_;  // section, size
};

// The four rule hive files and the keys they fill, in restore order.
struct RuleHive {
  const char* file;
  const char* key;
};
extern const RuleHive kRuleHives[4];

}  // namespace zentris::test
