// The gateway service of the older product generation, "KELDRIM MS-Zentris",
// met by an install: deleted through the service control manager, or left
// when the manager will not delete it.
#include <algorithm>
#include <filesystem>

#include "machine_admin/service_settings.h"
#include "support/expected_log.h"
#include "support/gateway_service.h"
#include "tavrix_scenario.h"

namespace zentris::test {
namespace {

const std::string kOldService = "KELDRIM MS-Zentris";
const std::string kOldExecutable = "C:\\MSZentris\\pordex32.exe";
const std::string kOldEventLogKey = "system\\currentcontrolset\\services\\EventLog\\Application\\ZENTRIS.Tavrix";

class LegacyServiceScenario : public TavrixScenario {
 protected:
  // The old service registered and running, with its event log source.
  void RegisterOldService(bool start = true) {
    machine.WriteGatewayExecutable(kOldExecutable);
    auto created = machine.Admin({"sc", "create", kOldService, "binPath=", kOldExecutable});
    ASSERT_EQ(created.exitCode, 0) << created.out;
    machine.RegAdd(kOldEventLogKey, "EventMessageFile", "REG_EXPAND_SZ", kOldExecutable);
    if (start) {
      ASSERT_NO_FATAL_FAILURE(StartService(kOldService));
    }
  }

  void InstallGoesOn(const std::string& expected) {
    auto run = Run("install", InstallParameters("C:\\Temp\\setup.log"));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    ExpectLog("C:\\Temp\\setup.log", expected);
    EXPECT_EQ(machine.ServiceState(kMsMailService), "STOPPED");
  }
};

TEST_F(LegacyServiceScenario, RunningOldServiceIsStoppedAndDeleted) {
  ASSERT_NO_FATAL_FAILURE(RegisterOldService());
  InstallGoesOn("legacy_deleted");
  EXPECT_EQ(machine.ServiceState(kOldService), "");
  EXPECT_FALSE(machine.KeyExists(kOldEventLogKey));
}

TEST_F(LegacyServiceScenario, StoppedOldServiceIsDeletedAtOnce) {
  ASSERT_NO_FATAL_FAILURE(RegisterOldService(false));
  auto run = Run("install", InstallParameters("C:\\Temp\\setup.log"));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out.find("Stopping KELDRIM MS-Zentris"), std::string::npos) << run.out;
  auto lines = UntimedLogLines(Log("C:\\Temp\\setup.log"));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Old ZENTRIS Plus service removed"), lines.end());
  EXPECT_EQ(machine.ServiceState(kOldService), "");
}

TEST_F(LegacyServiceScenario, OldServiceMarkedForDeletionEarlierIsLeftToGo) {
  ASSERT_NO_FATAL_FAILURE(RegisterOldService());
  // Deleted while it runs: marked, and gone once it has stopped and its
  // last handle is closed.
  ASSERT_EQ(machine.Admin({"sc", "delete", kOldService}).exitCode, 0);
  ASSERT_EQ(machine.ServiceState(kOldService), "RUNNING");
  InstallGoesOn("legacy_marked");
  EXPECT_EQ(machine.ServiceState(kOldService), "");
  EXPECT_TRUE(machine.KeyExists(kOldEventLogKey));
}

TEST_F(LegacyServiceScenario, RefusedDeletionLeavesTheOldServiceStopped) {
  ASSERT_NO_FATAL_FAILURE(RegisterOldService());
  ASSERT_TRUE(platform::posix::SetServiceDeletionRefused(u"KELDRIM MS-Zentris", true));
  InstallGoesOn("legacy_refused");
  EXPECT_EQ(machine.ServiceState(kOldService), "STOPPED");
  EXPECT_TRUE(machine.KeyExists(kOldEventLogKey));
}

TEST_F(LegacyServiceScenario, OldServiceThatDoesNotStopEndsTheInstallBeforeAnyDirectory) {
  // Its stop stalls at the first checkpoint for longer than the ten seconds
  // allowed. The test waits those ten seconds: the setup runs as a child with
  // the shipped library, which no clock seam reaches.
  SetGatewaySetting(u"KELDRIM MS-Zentris", u"StopStallAt", 1);
  SetGatewaySetting(u"KELDRIM MS-Zentris", u"StallTime", 15000);
  ASSERT_NO_FATAL_FAILURE(RegisterOldService());
  auto run = Run("install", InstallParameters("C:\\Temp\\setup.log"));
  EXPECT_EQ(run.exitCode, 7);
  ExpectLog("C:\\Temp\\setup.log", "legacy_does_not_stop");
  EXPECT_FALSE(std::filesystem::exists(machine.Host(kMsMailDirectory)));
  EXPECT_TRUE(machine.KeyExists(kOldEventLogKey));
}

TEST_F(LegacyServiceScenario, OldServiceWithoutImagePathEndsTheInstallBeforeAnyDirectory) {
  ASSERT_NO_FATAL_FAILURE(RegisterOldService());
  ASSERT_EQ(machine.Admin({"reg", "delete", "HKLM\\system\\currentcontrolset\\services\\" + kOldService, "/v",
                           "ImagePath", "/f"})
                .exitCode,
            0);
  auto run = Run("install", InstallParameters("C:\\Temp\\setup.log"));
  EXPECT_EQ(run.exitCode, 7);
  auto lines = UntimedLogLines(Log("C:\\Temp\\setup.log"));
  EXPECT_EQ(lines.back(), "Error: Unable to find path of executable");
  EXPECT_EQ(machine.ServiceState(kOldService), "RUNNING");
  EXPECT_FALSE(machine.FileExists(kExecutable));
  EXPECT_FALSE(machine.KeyExists(kConfigurationKey));
  machine.Admin({"sc", "stop", kOldService});
}

}  // namespace
}  // namespace zentris::test
