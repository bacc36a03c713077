// A removal of the MS Mail connector killed once the gateway has
// unregistered the service: the removal run again fails at "Reading
// configuration", and an install followed by a removal finishes the job.
#include "support/gateway_service.h"
#include "tavrix_scenario.h"

namespace zentris::test {
namespace {

using InterruptedRemoval = TavrixScenario;

const std::vector<std::string> kRemoval = {"Options=TAVRIX", "LogPath=C:\\Temp\\remove.log",
                                           "TargetService=" + kMsMailService};

TEST_F(InterruptedRemoval, IsFinishedByInstallingAgainAndRemoving) {
  ASSERT_NO_FATAL_FAILURE(Install());
  SetGatewaySetting(u"KELDRIM.Tavrix", u"RemovePause", 60000);
  auto removal = machine.StartSetup("remove", "tavrix_setup.so", kRemoval);
  ASSERT_TRUE(AwaitGatewayPause(u"-remove KELDRIM.Tavrix", 20));
  removal->Kill();
  EndMachineProcesses(machine.Machine().Root());  // the paused gateway too
  SetGatewaySetting(u"KELDRIM.Tavrix", u"RemovePause", 0);
  EXPECT_EQ(machine.ServiceState(kMsMailService), "");

  auto again = Run("remove", kRemoval);
  EXPECT_EQ(again.exitCode, 7);
  EXPECT_EQ(Lines(again.out), (std::vector<std::string>{"Remove the service", "Reading configuration"}));
  EXPECT_TRUE(machine.FileExists(kExecutable));
  EXPECT_TRUE(machine.KeyExists(kManagedKey));

  ASSERT_NO_FATAL_FAILURE(Install());
  auto removed = Run("remove", kRemoval);
  ASSERT_EQ(removed.exitCode, 0) << removed.out << removed.err;
  EXPECT_EQ(machine.ServiceState(kMsMailService), "");
  EXPECT_FALSE(machine.KeyExists(kManagedKey));
  EXPECT_FALSE(machine.FileExists(kExecutable));
  EXPECT_FALSE(machine.FileExists(kSystemDirectory + "\\tvxmapi.dll"));
}

}  // namespace
}  // namespace zentris::test
