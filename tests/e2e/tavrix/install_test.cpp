// Installing the MS Mail connector on a fresh machine and over an earlier
// installation.
#include <filesystem>

#include "support/expected_log.h"
#include "support/gateway_service.h"
#include "tavrix_scenario.h"

namespace zentris::test {
namespace {

using InstallScenario = TavrixScenario;

TEST_F(InstallScenario, FirstInstall) {
  auto run = Run("install", InstallParameters("C:\\Temp\\setup.log"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ExpectLog("C:\\Temp\\setup.log", "first_install");
  EXPECT_EQ(Lines(run.out),
            (std::vector<std::string>{"Install the service", "Creating Directories", "Copying files",
                                      "Creating configuration", "Setting Rules in Registry",
                                      "Installing the services", "Installing ZENTRIS Plus for MS Mail"}));

  const struct {
    std::string key, name, type, data;
  } values[] = {
      {kCurrentVersionKey, "ServiceName", "REG_SZ", "KELDRIM.Tavrix"},
      {kCurrentVersionKey, "Tab Page", "REG_SZ", "MS Mail Gateway"},
      {kCurrentVersionKey, "PathName", "REG_SZ", kExecutable},
      {kCurrentVersionKey, "Description", "REG_SZ", "ZENTRIS Plus for MS Mail"},
      {kSettingsKey, "LogPrefix", "REG_SZ", "gm"},
      {kSettingsKey, "LogLevel", "REG_SZ", "0"},
      {kSettingsKey, "LogDirectory", "REG_SZ", kMsMailDirectory + "\\Log"},
      {kSettingsKey, "Mapping Database", "REG_SZ", kMsMailDirectory + "\\Mapping\\ab_ms"},
      {kManagedKey, "Address Mapping Enabled", "REG_DWORD", "0x1"},
      {kManagedKey, "AppCategory", "REG_DWORD", "0x67"},
      {kManagedKey, "AppType", "REG_DWORD", "0x6d"},
      {kManagedKey, "Configuration Subkey", "REG_SZ", kConfigurationKey},
      {kManagedKey, "Manager DLL Version", "REG_SZ", "2.50"},
      {kSharedDllsKey, kCommonDirectory + "\\kzmapi.dll", "REG_DWORD", "0x2"},
  };
  for (const auto& v : values) {
    auto value = machine.RegValue(v.key, v.name);
    ASSERT_TRUE(value) << v.key << " " << v.name;
    EXPECT_EQ(value->type, v.type) << v.name;
    EXPECT_EQ(value->data, v.data) << v.name;
  }
  for (const auto& hive : kRuleHives) {
    auto origin = machine.RegValue(kCurrentVersionKey + "\\" + hive.key + "\\Rule", "Origin");
    ASSERT_TRUE(origin) << hive.key;
    EXPECT_EQ(origin->data, std::string("generation 1 ") + hive.file);
  }

  EXPECT_EQ(Text(kMsMailDirectory + "\\readme.txt"), "ZENTRIS Plus for MS Mail, generation 1\r\n");
  EXPECT_EQ(Text(kExecutable), TempMachine::ReadFile(BinPath("gateway-service")));
  for (const auto& directory : {kMsMailDirectory + "\\Log", kMsMailDirectory + "\\Tmp"}) {
    EXPECT_TRUE(std::filesystem::is_directory(machine.Host(directory))) << directory;
  }
  EXPECT_EQ(machine.ServiceState(kMsMailService), "STOPPED");  // registered, not started

  // Every copied file is recorded for the removal; the member of kind 1 is not.
  std::string m = kMsMailDirectory + "\\Mapping\\";
  std::string k = kMsMailDirectory + "\\Tmp\\";
  EXPECT_EQ(Lines(Text(kArchiveLog)),
            (std::vector<std::string>{
                "INSTALLDIR - \"" + kExecutable + "\"",
                "INSTALLDIR - \"" + kMsMailDirectory + "\\readme.txt\"",
                "MAPDB - \"" + m + "ab_ms.DBF\"", "MAPDB - \"" + m + "ab_ms.FPT\"", "MAPDB - \"" + m + "ab_ms.CDX\"",
                "COMMON S \"" + kCommonDirectory + "\\kzmapi.dll\"",
                "COMMON - \"" + kCommonDirectory + "\\kzconv.dll\"",
                "KEYFILES - \"" + k + "RSTOPROP.key\"", "KEYFILES - \"" + k + "RSTOX400.key\"",
                "KEYFILES - \"" + k + "RUTOPROP.key\"", "KEYFILES - \"" + k + "RUTOX400.key\"",
                "SYSTEM32 - \"" + kSystemDirectory + "\\tvxmapi.dll\"",
            }));
}

// A disk with no room for the gateway program: every other member is
// installed and recorded, then the install fails with -9, nothing further
// done.
TEST_F(InstallScenario, AFullDiskFailsTheCopyAfterTheOtherMembers) {
  const std::size_t program = std::filesystem::file_size(BinPath("gateway-service"));
  auto run =
      machine.SetupOnAFullDisk("install", "tavrix_setup.so", InstallParameters("C:\\Temp\\setup.log"), program - 1);
  EXPECT_EQ(run.exitCode, 9) << run.out << run.err;
  const std::string log = Log("C:\\Temp\\setup.log");
  EXPECT_NE(log.find("Error - Unable to copy all installation files"), std::string::npos) << log;
  auto lines = UntimedLogLines(log);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Unable to copy archive files");

  EXPECT_FALSE(machine.FileExists(kExecutable));
  const auto recorded = Lines(Text(kArchiveLog));
  EXPECT_EQ(recorded.size(), 11u) << Text(kArchiveLog);
  for (const auto& line : recorded) {
    EXPECT_EQ(line.find("pordex32.exe"), std::string::npos) << line;
    const std::string path = line.substr(line.find('"') + 1, line.rfind('"') - line.find('"') - 1);
    EXPECT_TRUE(machine.FileExists(path)) << path;
  }
  for (const auto& entry : std::filesystem::directory_iterator(machine.Host(kMsMailDirectory)))
    EXPECT_FALSE(entry.path().filename().string().starts_with("~zs")) << entry.path();
  EXPECT_EQ(machine.ServiceState(kMsMailService), "");  // never registered
  EXPECT_FALSE(machine.KeyExists(kManagedKey));
}

TEST_F(InstallScenario, ServiceNameWithoutDotOrMakerIsRegisteredUnderTheMakersName) {
  auto parameters = InstallParameters("C:\\Temp\\setup.log");
  parameters.push_back("SERVICENAME=Tavrix");
  auto run = Run("install", parameters);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(machine.ServiceState(kMsMailService), "STOPPED");
  EXPECT_EQ(machine.RegValue(kCurrentVersionKey, "ServiceName")->data, kMsMailService);
  EXPECT_EQ(machine.RegValue(kManagedKey, "Configuration Subkey")->data, kConfigurationKey);
}

// An earlier installation was removed, which keeps its configuration and its
// mapping database; the new one keeps the database elsewhere.
TEST_F(InstallScenario, ReinstallTakesOverTheMappingDatabaseAndKeepsTheRules) {
  ASSERT_NO_FATAL_FAILURE(Install());
  std::string oldMapping = kMsMailDirectory + "\\Mapping\\ab_ms.";
  for (const char* extension : {"DBF", "FPT", "CDX"}) {
    machine.WriteFile(oldMapping + extension, std::string("address book ") + extension);
  }
  machine.RegAdd(kCurrentVersionKey + "\\Rules To Other\\Rule", "Origin", "REG_SZ", "edited by the user");
  ASSERT_EQ(Run("remove", {"Options=TAVRIX", "TargetService=" + kMsMailService}).exitCode, 0);
  ASSERT_EQ(machine.ServiceState(kMsMailService), "");

  auto parameters = InstallParameters("C:\\Temp\\setup.log");
  parameters.push_back("MAPDIRECTORY=C:\\ZENTRIS\\MapData");
  parameters.push_back("TABPAGE=Second");
  auto run = Run("install", parameters);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ExpectLog("C:\\Temp\\setup.log", "reinstall");

  for (const char* extension : {"DBF", "FPT", "CDX"}) {
    std::string copied = "C:\\ZENTRIS\\MapData\\ab_ms." + std::string(extension);
    EXPECT_EQ(Text(copied), std::string("address book ") + extension) << copied;  // not the package's
    EXPECT_EQ(Text(oldMapping + extension), std::string("address book ") + extension);  // left in place
  }
  EXPECT_EQ(machine.RegValue(kSettingsKey, "Mapping Database")->data, "C:\\ZENTRIS\\MapData\\ab_ms");
  EXPECT_EQ(machine.RegValue(kCurrentVersionKey, "Tab Page")->data, "Second");
  EXPECT_EQ(machine.RegValue(kCurrentVersionKey + "\\Rules To Other\\Rule", "Origin")->data, "edited by the user");
  EXPECT_EQ(machine.ServiceState(kMsMailService), "STOPPED");
}

TEST_F(InstallScenario, FailuresEndTheInstallWithTheirStatus) {
  const struct {
    std::vector<std::string> extra;
    int exitCode;
    std::string lastLine;
  } cases[] = {
      // The directory creation refuses a relative path; the old service was looked for first.
      {{"INSTALLDIRECTORY=ZENTRIS\\MSMail"}, 9, "Unable to create the Install directory: ZENTRIS\\MSMail"},
      // A trailing backslash doubles the one before "Log".
      {{"INSTALLDIRECTORY=C:\\ZENTRIS\\Trail\\"}, 9, "Unable to create the Log Directory"},
      {{"ArchiveFile=missing.pkg"}, 9, "Unable to copy archive files"},
  };
  for (const auto& c : cases) {
    auto parameters = InstallParameters("C:\\Temp\\failed.log");
    parameters.insert(parameters.end(), c.extra.begin(), c.extra.end());
    std::filesystem::remove(machine.Host("C:\\Temp\\failed.log"));
    auto run = Run("install", parameters);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.lastLine;
    auto lines = UntimedLogLines(Log("C:\\Temp\\failed.log"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.lastLine);
    EXPECT_EQ(machine.ServiceState(kMsMailService), "");
  }
}

TEST_F(InstallScenario, GatewayThatFailsToInstallEndsWithMinus7BeforeTheManagedApplication) {
  SetGatewaySetting(u"KELDRIM.Tavrix", u"InstallExitCode", 3);
  auto run = Run("install", InstallParameters("C:\\Temp\\setup.log"));
  EXPECT_EQ(run.exitCode, 7);
  ExpectLog("C:\\Temp\\setup.log", "install_gateway_fails");
  EXPECT_TRUE(machine.RegValue(kSettingsKey, "Mapping Database"));
  EXPECT_TRUE(machine.KeyExists(kCurrentVersionKey + "\\Rules To X.400"));
  EXPECT_FALSE(machine.KeyExists(kManagedKey));
}

}  // namespace
}  // namespace zentris::test
