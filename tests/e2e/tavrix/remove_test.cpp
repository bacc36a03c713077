// Removing an installed MS Mail connector.
#include <algorithm>

#include "support/expected_log.h"
#include "tavrix_scenario.h"

namespace zentris::test {
namespace {

class RemoveScenario : public TavrixScenario {
 protected:
  // In SetUp, not the constructor: a failed install ends the test there.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Install());
    ASSERT_NO_FATAL_FAILURE(StartService(kMsMailService));
  }

  void ExpectRemoved() {
    EXPECT_EQ(machine.ServiceState(kMsMailService), "");
    EXPECT_FALSE(machine.KeyExists(kManagedKey));
    for (const auto& gone : {kExecutable, kMsMailDirectory + "\\readme.txt", kCommonDirectory + "\\kzconv.dll",
                             kMsMailDirectory + "\\Tmp\\RUTOX400.key", kSystemDirectory + "\\tvxmapi.dll"}) {
      EXPECT_FALSE(machine.FileExists(gone)) << gone;
    }
    // The shared DLL is counted down, not deleted; the mapping database and
    // the configuration stay for a later install.
    EXPECT_TRUE(machine.FileExists(kCommonDirectory + "\\kzmapi.dll"));
    EXPECT_EQ(machine.RegValue(kSharedDllsKey, kCommonDirectory + "\\kzmapi.dll")->data, "0x1");
    std::string m = kMsMailDirectory + "\\Mapping\\";
    for (const char* extension : {"DBF", "FPT", "CDX"}) EXPECT_TRUE(machine.FileExists(m + "ab_ms." + extension));
    EXPECT_EQ(machine.RegValue(kSettingsKey, "Mapping Database")->data, m + "ab_ms");
    EXPECT_TRUE(machine.KeyExists(kCurrentVersionKey + "\\Rules To X.400"));
    EXPECT_EQ(Lines(Text(kArchiveLog)),
              (std::vector<std::string>{"MAPDB - \"" + m + "ab_ms.DBF\"", "MAPDB - \"" + m + "ab_ms.FPT\"",
                                        "MAPDB - \"" + m + "ab_ms.CDX\""}));
  }
};

TEST_F(RemoveScenario, RemovalTakesOffTheServiceAndTheCopiedFiles) {
  auto run = Run("remove", {"Options=TAVRIX", "LogPath=C:\\Temp\\remove.log", "TargetService=" + kMsMailService});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ExpectLog("C:\\Temp\\remove.log", "remove");
  EXPECT_EQ(Lines(run.out),
            (std::vector<std::string>{"Remove the service", "Reading configuration", "Stopping services",
                                      "Stopping ZENTRIS Plus for MS Mail", "Uninstall the services",
                                      "Uninstalling ZENTRIS Plus for MS Mail"}));
  ExpectRemoved();

  // Nothing left to remove: the service is gone, so nothing is touched.
  auto again = Run("remove", {"Options=TAVRIX", "LogPath=C:\\Temp\\again.log", "TargetService=" + kMsMailService});
  EXPECT_EQ(again.exitCode, 7);
  ExpectLog("C:\\Temp\\again.log", "remove_again");
  ExpectRemoved();
}

TEST_F(RemoveScenario, WithoutTargetServiceTheConnectorsOwnNameIsRemoved) {
  auto run = Run("remove", {"Options=TAVRIX", "LogPath=C:\\Temp\\remove.log"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ExpectLog("C:\\Temp\\remove.log", "remove_default_service");
  ExpectRemoved();
}

TEST_F(RemoveScenario, StoppedServiceIsRemovedAtOnce) {
  ASSERT_NO_FATAL_FAILURE(StopService(kMsMailService));
  auto run = Run("remove", {"Options=TAVRIX"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(Lines(run.out), (std::vector<std::string>{"Remove the service", "Reading configuration",
                                                      "Stopping services", "Uninstall the services",
                                                      "Uninstalling ZENTRIS Plus for MS Mail"}));
  ExpectRemoved();
}

TEST_F(RemoveScenario, MissingManagedApplicationsKeyIsOnlyLogged) {
  ASSERT_EQ(machine.Admin({"reg", "delete", "HKLM\\" + kManagedKey, "/f"}).exitCode, 0);
  auto run = Run("remove", {"Options=TAVRIX", "LogPath=C:\\Temp\\remove.log"});
  EXPECT_EQ(run.exitCode, 0);
  auto lines = UntimedLogLines(Log("C:\\Temp\\remove.log"));
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Error deleting 'Managed Applications registry key' " + kManagedKey),
            lines.end());
  ExpectRemoved();
}

}  // namespace
}  // namespace zentris::test
