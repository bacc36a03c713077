#include "support/connector_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/text.h"
#include "support/gateway_service.h"
#include "support/hive_files.h"

namespace zentris::test {

const RuleHive kRuleHives[4] = {
    {"RSTOPROP.key", "Rule Sets To Other"},
    {"RSTOX400.key", "Rule Sets To X.400"},
    {"RUTOPROP.key", "Rules To Other"},
    {"RUTOX400.key", "Rules To X.400"},
};

ConnectorMachine::ConnectorMachine() {
  for (const char16_t* service : {u"KELDRIM.Quillex", u"KELDRIM.Tavrix"}) {
    for (const char16_t* hint : {u"StartWaitHint", u"StopWaitHint"}) SetGatewaySetting(service, hint, kShortWaitHint);
    SetGatewaySetting(service, u"StepTime", kShortWaitHint / 5);  // well within each hint
  }
}

std::string ConnectorMachine::Host(const std::string& windowsPath) const {
  return machine_.Host(platform::Utf8ToWide(windowsPath));
}

ProgramResult ConnectorMachine::Admin(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {"zentris-machine", "--machine", machine_.Root()};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv);
}

namespace {

std::vector<std::string> SetupCommand(const std::string& root, const std::string& entry, const std::string& library,
                                      const std::vector<std::string>& parameters) {
  std::vector<std::string> argv = {"zentris-setup", "--machine", root, entry, BinPath(library)};
  argv.insert(argv.end(), parameters.begin(), parameters.end());
  return argv;
}

}  // namespace

ProgramResult ConnectorMachine::Setup(const std::string& entry, const std::string& library,
                                      const std::vector<std::string>& parameters) const {
  return RunProgram(SetupCommand(machine_.Root(), entry, library, parameters));
}

ProgramResult ConnectorMachine::SetupOnAFullDisk(const std::string& entry, const std::string& library,
                                                 const std::vector<std::string>& parameters,
                                                 std::size_t maxFileBytes) const {
  // The file size limit makes a write past it fail (EFBIG) once SIGXFSZ is
  // ignored, which the host inherits.
  std::vector<std::string> argv = {"/bin/sh", "-c", "trap '' XFSZ; exec prlimit --fsize=\"$0\" -- \"$@\"",
                                   std::to_string(maxFileBytes)};
  auto setup = SetupCommand(machine_.Root(), entry, library, parameters);
  setup[0] = BinPath(setup[0]);
  argv.insert(argv.end(), setup.begin(), setup.end());
  return RunProgram(argv);
}

std::unique_ptr<StartedProgram> ConnectorMachine::StartSetup(const std::string& entry, const std::string& library,
                                                             const std::vector<std::string>& parameters) const {
  return std::make_unique<StartedProgram>(SetupCommand(machine_.Root(), entry, library, parameters));
}

std::optional<RegistryValue> ConnectorMachine::RegValue(const std::string& key,
                                                        const std::string& name) const {
  auto run = Admin({"reg", "query", "HKLM\\" + key, "/v", name});
  if (run.exitCode != 0) return std::nullopt;
  for (const auto& line : Lines(run.out)) {
    // "    NAME    TYPE    DATA"
    if (line.rfind("    ", 0) != 0) continue;
    std::string rest = line.substr(4);
    std::size_t first = rest.find("    ");
    if (first == std::string::npos) continue;
    std::size_t second = rest.find("    ", first + 4);
    RegistryValue value;
    value.type = rest.substr(first + 4, second == std::string::npos ? std::string::npos : second - first - 4);
    value.data = second == std::string::npos ? "" : rest.substr(second + 4);
    return value;
  }
  return std::nullopt;
}

bool ConnectorMachine::KeyExists(const std::string& key) const {
  return Admin({"reg", "query", "HKLM\\" + key}).exitCode == 0;
}

void ConnectorMachine::RegAdd(const std::string& key, const std::string& name, const std::string& type,
                              const std::string& data) const {
  auto run = Admin({"reg", "add", "HKLM\\" + key, "/v", name, "/t", type, "/d", data, "/f"});
  if (run.exitCode != 0) throw std::runtime_error("reg add failed: " + run.out + run.err);
}

std::string ConnectorMachine::ServiceState(const std::string& name) const {
  auto run = Admin({"sc", "query", name});
  for (const auto& line : Lines(run.out)) {
    std::size_t at = line.find("STATE");
    if (at == std::string::npos || line.find(':', at) == std::string::npos) continue;
    std::istringstream fields(line.substr(line.find(':', at) + 1));
    std::string number, word;
    fields >> number >> word;
    return word;
  }
  return "";
}

bool ConnectorMachine::AwaitServiceState(const std::string& name, const std::string& state,
                                         int seconds) const {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (ServiceState(name) != state) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return true;
}

bool ConnectorMachine::FileExists(const std::string& windowsPath) const {
  return std::filesystem::is_regular_file(Host(windowsPath));
}

std::string ConnectorMachine::ReadFile(const std::string& windowsPath) const {
  return TempMachine::ReadFile(Host(windowsPath));
}

void ConnectorMachine::WriteFile(const std::string& windowsPath, const std::string& bytes) const {
  TempMachine::WriteFile(Host(windowsPath), bytes);
}

void ConnectorMachine::WriteGatewayExecutable(const std::string& windowsPath) const {
  InstallGatewayService(platform::Utf8ToWide(windowsPath));
}

void ConnectorMachine::BuildPackage(const std::string& manifest, const std::string& windowsPath) {
  std::string manifestPath = Scratch() + "/package.manifest";
  TempMachine::WriteFile(manifestPath, manifest);
  std::string target = Host(windowsPath);
  std::filesystem::create_directories(std::filesystem::path(target).parent_path());
  auto run = RunProgram({"zentris-pack", "build", manifestPath, "-o", target});
  if (run.exitCode != 0) throw std::runtime_error("zentris-pack build failed: " + run.err);
  memberBytes_.clear();
  for (const auto& line : Lines(manifest)) {
    std::istringstream words(line);
    std::string section, source;
    if (!(words >> section >> source) || section[0] == '#' || source == "-") continue;
    memberBytes_.emplace_back(section, static_cast<long long>(std::filesystem::file_size(Scratch() + "/" + source)));
  }
}

long long ConnectorMachine::PackageBytes(const std::vector<std::string>& sections) const {
  long long total = 0;
  for (const auto& [section, bytes] : memberBytes_) {
    if (sections.empty() || std::find(sections.begin(), sections.end(), section) != sections.end()) total += bytes;
  }
  return total;
}

void ConnectorMachine::WriteRuleHiveSources(const std::string& tag) const {
  for (const auto& hive : kRuleHives) {
    std::string commands = std::string("add Rule\ncd Rule\nsetval 1\nOrigin\nstring:") + tag + hive.file + "\n";
    MakeHiveFile(Scratch() + "/" + hive.file, commands);
  }
}

}  // namespace zentris::test
