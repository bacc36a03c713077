// Upgrading an installed MS Mail connector with a newer package.
#include <filesystem>

#include "support/expected_log.h"
#include "support/gateway_service.h"
#include "tavrix_scenario.h"

namespace zentris::test {
namespace {

class UpgradeScenario : public TavrixScenario {
 protected:
  // Installed from the first package and running; the second package waits.
  // In SetUp, not the constructor: a failed install ends the test there.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Install());
    ASSERT_NO_FATAL_FAILURE(StartService(kMsMailService));
    installedHive = Text(kMsMailDirectory + "\\Tmp\\RSTOPROP.key");
    BuildPackage(2, "tavrix2.pkg");
  }

  // The bytes of a package source file.
  std::string Source(const std::string& name) const { return TempMachine::ReadFile(machine.Scratch() + "/" + name); }

  // The host names the install directory, though the upgrade does not use it.
  static std::vector<std::string> UpgradeParameters(std::vector<std::string> extra) {
    std::vector<std::string> parameters = {"Options=TAVRIX", "LogPath=C:\\Temp\\upgrade.log",
                                           "TransferDir=C:\\Transfer", "ArchiveFile=tavrix2.pkg",
                                           "TargetService=" + kMsMailService, "INSTALLDIRECTORY=C:\\Elsewhere"};
    parameters.insert(parameters.end(), extra.begin(), extra.end());
    return parameters;
  }

  std::string installedHive;
};

const std::vector<std::string> kBothDirectories = {"KELDRIMSystem=" + kCommonDirectory,
                                                   "MAPDIRECTORY=" + kMsMailDirectory + "\\Mapping"};

TEST_F(UpgradeScenario, FilesGoBesideTheRegisteredExecutable) {
  auto run = Run("upgrade", UpgradeParameters(kBothDirectories));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ExpectLog("C:\\Temp\\upgrade.log", "upgrade");
  EXPECT_EQ(Lines(run.out),
            (std::vector<std::string>{"Upgrade the service", "Reading configuration", "Stopping services",
                                      "Stopping ZENTRIS Plus for MS Mail", "Copying files", "Upgrading Service",
                                      "Upgrading ZENTRIS Plus for MS Mail", "Starting ZENTRIS Plus for MS Mail"}));
  EXPECT_EQ(Text(kMsMailDirectory + "\\readme.txt"), "ZENTRIS Plus for MS Mail, generation 2\r\n");
  EXPECT_FALSE(std::filesystem::exists(machine.Host("C:\\Elsewhere")));
  EXPECT_EQ(Text(kCommonDirectory + "\\kzmapi.dll"), Source("kzmapi-2.dll"));
  EXPECT_EQ(Text(kSystemDirectory + "\\tvxmapi.dll"), Source("tvxmapi-2.dll"));
  EXPECT_EQ(machine.RegValue(kSharedDllsKey, kCommonDirectory + "\\kzmapi.dll")->data, "0x3");
  EXPECT_EQ(machine.ServiceState(kMsMailService), "RUNNING");
  // No KEYFILES destination: the rule hive files stay those of the install.
  EXPECT_EQ(Text(kMsMailDirectory + "\\Tmp\\RSTOPROP.key"), installedHive);
}

TEST_F(UpgradeScenario, SectionsWithoutTheirDirectoryAreNotCopied) {
  auto run = Run("upgrade", UpgradeParameters({}));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ExpectLog("C:\\Temp\\upgrade.log", "upgrade_without_directories");
  EXPECT_EQ(Text(kMsMailDirectory + "\\readme.txt"), "ZENTRIS Plus for MS Mail, generation 2\r\n");
  EXPECT_EQ(Text(kSystemDirectory + "\\tvxmapi.dll"), Source("tvxmapi-2.dll"));
  EXPECT_EQ(Text(kCommonDirectory + "\\kzmapi.dll"), Source("kzmapi-1.dll"));  // no install default here
  EXPECT_EQ(machine.ServiceState(kMsMailService), "RUNNING");
}

TEST_F(UpgradeScenario, StoppedServiceIsNotStoppedAgainAndRunsAfterwards) {
  ASSERT_NO_FATAL_FAILURE(StopService(kMsMailService));
  auto run = Run("upgrade", UpgradeParameters(kBothDirectories));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Lines(run.out),
            (std::vector<std::string>{"Upgrade the service", "Reading configuration", "Stopping services",
                                      "Copying files", "Upgrading Service", "Upgrading ZENTRIS Plus for MS Mail",
                                      "Starting ZENTRIS Plus for MS Mail"}));
  EXPECT_EQ(machine.ServiceState(kMsMailService), "RUNNING");
}

TEST_F(UpgradeScenario, FailedUpdateLeavesTheServiceStopped) {
  SetGatewaySetting(u"KELDRIM.Tavrix", u"UpdateExitCode", 5);
  auto run = Run("upgrade", UpgradeParameters(kBothDirectories));
  EXPECT_EQ(run.exitCode, 7);
  ExpectLog("C:\\Temp\\upgrade.log", "upgrade_update_fails");
  EXPECT_EQ(machine.ServiceState(kMsMailService), "STOPPED");
  EXPECT_EQ(Text(kMsMailDirectory + "\\readme.txt"), "ZENTRIS Plus for MS Mail, generation 2\r\n");
}

TEST_F(UpgradeScenario, ServiceThatDoesNotStartAfterAGoodUpdateIsOnlyLogged) {
  SetGatewaySetting(u"KELDRIM.Tavrix", u"StartFailure", 3);
  auto run = Run("upgrade", UpgradeParameters(kBothDirectories));
  EXPECT_EQ(run.exitCode, 0);
  ExpectLog("C:\\Temp\\upgrade.log", "upgrade_start_fails");
  EXPECT_EQ(machine.ServiceState(kMsMailService), "STOPPED");
}

TEST_F(UpgradeScenario, WithoutTargetServiceNothingIsCopied) {
  auto parameters = UpgradeParameters(kBothDirectories);
  parameters.push_back("TargetService=");
  auto run = Run("upgrade", parameters);
  EXPECT_EQ(run.exitCode, 7);
  EXPECT_EQ(Text(kMsMailDirectory + "\\readme.txt"), "ZENTRIS Plus for MS Mail, generation 1\r\n");
  EXPECT_EQ(machine.ServiceState(kMsMailService), "RUNNING");
  machine.Admin({"sc", "stop", kMsMailService});
}

}  // namespace
}  // namespace zentris::test
