#include "tavrix_scenario.h"

#include <filesystem>
#include <sstream>

#include "support/expected_log.h"
#include "support/pe_builder.h"

namespace zentris::test {
namespace {

std::string Manifest(int generation) {
  std::string g = std::to_string(generation);
  std::ostringstream m;
  m << "INSTALLDIR pordex32.exe pordex32.exe\n"
    << "INSTALLDIR readme-" << g << ".txt readme.txt\n"
    << "MAPDB ab_ms.DBF ab_ms.DBF overwriteMode=2\n"
    << "MAPDB ab_ms.FPT ab_ms.FPT overwriteMode=2\n"
    << "MAPDB ab_ms.CDX ab_ms.CDX overwriteMode=2\n"
    << "COMMON kzmapi-" << g << ".dll kzmapi.dll checkVersion=1 shared=1\n"
    << "COMMON kzconv-" << g << ".dll kzconv.dll checkVersion=1\n"
    << "KEYFILES RSTOPROP.key RSTOPROP.key store=plain\n"
    << "KEYFILES RSTOX400.key RSTOX400.key store=plain\n"
    << "KEYFILES RUTOPROP.key RUTOPROP.key store=plain\n"
    << "KEYFILES RUTOX400.key RUTOX400.key store=plain\n"
    << "SYSTEM32 tvxmapi-" << g << ".dll tvxmapi.dll checkVersion=1\n"
    << "COMMON - tavrix.hlp kind=1\n";
  return m.str();
}

}  // namespace

TavrixScenario::TavrixScenario(std::unique_ptr<ConnectorMachine> prepared)
    : owned_(std::move(prepared)), machine(*owned_) {
  // Present wherever the maker's software has been installed; the archive
  // logs live there.
  std::filesystem::create_directories(machine.Host(kCommonDirectory));
  std::filesystem::create_directories(machine.Host("C:\\Temp"));
  BuildPackage(1, "tavrix.pkg");
}

void TavrixScenario::BuildPackage(int generation, const std::string& name) {
  const std::string& dir = machine.Scratch();
  std::string g = std::to_string(generation);
  std::filesystem::copy_file(BinPath("gateway-service"), dir + "/pordex32.exe",
                             std::filesystem::copy_options::overwrite_existing);
  TempMachine::WriteFile(dir + "/readme-" + g + ".txt", "ZENTRIS Plus for MS Mail, generation " + g + "\r\n");
  for (const char* extension : {"DBF", "FPT", "CDX"}) {
    TempMachine::WriteFile(dir + "/ab_ms." + extension, std::string("package mapping ") + extension + "\r\n");
  }
  auto version = static_cast<std::uint16_t>(generation);
  WriteVersionedPe(dir + "/kzmapi-" + g + ".dll", PeWithVersion(version, 0, 0, 0));
  WriteVersionedPe(dir + "/kzconv-" + g + ".dll", PeWithVersion(version, 1, 0, 0));
  WriteVersionedPe(dir + "/tvxmapi-" + g + ".dll", PeWithVersion(version, 2, 0, 0));
  machine.WriteRuleHiveSources("generation " + g + " ");
  machine.BuildPackage(Manifest(generation), "C:\\Transfer\\" + name);
}

std::vector<std::string> TavrixScenario::InstallParameters(const std::string& logPath) {
  return {"Options=QUILLEX TAVRIX",
          "LogPath=" + logPath,
          "TransferDir=C:\\Transfer",
          "ArchiveFile=tavrix.pkg",
          "SERVICENAME=" + kMsMailService,
          "SERVICEDESCRIPTION=ZENTRIS Plus for MS Mail",
          "TABPAGE=MS Mail Gateway",
          "INSTALLDIRECTORY=" + kMsMailDirectory};
}

ProgramResult TavrixScenario::Run(const std::string& entry, const std::vector<std::string>& parameters) const {
  return machine.Setup(entry, "tavrix_setup.so", parameters);
}

void TavrixScenario::Install(const std::vector<std::string>& extra) const {
  auto parameters = InstallParameters("C:\\Temp\\install.log");
  parameters.insert(parameters.end(), extra.begin(), extra.end());
  auto run = Run("install", parameters);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err << Log("C:\\Temp\\install.log");
}

void TavrixScenario::ControlService(const std::string& verb, const std::string& name,
                                    const std::string& awaited) const {
  auto run = machine.Admin({"sc", verb, name});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  ASSERT_TRUE(machine.AwaitServiceState(name, awaited, 20)) << name << ": " << machine.ServiceState(name);
}

std::string TavrixScenario::Log(const std::string& windowsPath) const { return machine.ReadFile(windowsPath); }

void TavrixScenario::ExpectLog(const std::string& windowsPath, const std::string& name) const {
  // The space requirements count the gateway program, whose size changes
  // with the build; they stand in the expected logs as placeholders.
  auto bytes = [&](const std::vector<std::string>& sections) {
    return std::to_string(machine.PackageBytes(sections));
  };
  std::vector<LogPlaceholder> placeholders = {
      {"{install bytes}", bytes({"INSTALLDIR", "MAPDB", "COMMON", "KEYFILES", "SYSTEM32"})},
      {"{upgrade bytes}", bytes({"INSTALLDIR", "MAPDB", "COMMON", "SYSTEM32"})},
      {"{INSTALLDIR and SYSTEM32 bytes}", bytes({"INSTALLDIR", "SYSTEM32"})}};
  ExpectLogMatches(Log(windowsPath), std::string(ZENTRIS_SOURCE_DIR) + "/tests/e2e/tavrix/expected/" + name + ".log",
                   placeholders);
}

}  // namespace zentris::test
