// A removal killed after the gateway has unregistered the service, before
// the connector's files and its Managed Applications key are gone: running
// the removal again fails at "Reading configuration" (the service is gone),
// and the way out is an install followed by a removal.
#include <gtest/gtest.h>

#include "support/gateway_service.h"
#include "support/notes_server.h"

namespace zentris::test {
namespace {

const std::string kManaged = "software\\KELDRIM\\Managed Applications\\Quillex";
const std::string kProgram = std::string(kNotesDirectory) + "\\nzentris.exe";
const std::string kGatewayDll = std::string(kNotesDirectory) + "\\gwnotes.dll";

TEST(InterruptedRemoval, IsFinishedByInstallingAgainAndRemoving) {
  NotesServer server;
  server.BuildQuillexPackage({}, "first");
  ASSERT_EQ(server.Install().exitCode, 0);

  // The removal is killed while its gateway switch has just unregistered the service.
  SetGatewaySetting(u"KELDRIM.Quillex", u"RemovePause", 60000);
  auto removal = server.StartSetup("remove", "quillex_setup.so", NotesServer::RemoveParameters());
  ASSERT_TRUE(AwaitGatewayPause(u"-remove KELDRIM.Quillex", 20));
  EXPECT_EQ(removal->Kill().exitCode, 128 + 9);
  EndMachineProcesses(server.Machine().Root());  // the paused gateway too
  SetGatewaySetting(u"KELDRIM.Quillex", u"RemovePause", 0);
  EXPECT_EQ(server.ServiceState(kServiceName), "");
  EXPECT_TRUE(server.FileExists(kProgram));
  EXPECT_TRUE(server.KeyExists(kManaged));

  // Run again, the removal finds no service and changes nothing. It is the
  // first run after the killed one, and takes over the mutex that run held.
  server.WriteFile(kLogPath, "");
  auto again = server.Remove();
  EXPECT_EQ(again.exitCode, 7);
  EXPECT_EQ(Lines(again.out), std::vector<std::string>{"Reading configuration"});
  auto log = UntimedLogLines(server.SetupLog());
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "The setup run before this one ended without finishing");
  EXPECT_TRUE(server.FileExists(kProgram));
  EXPECT_TRUE(server.KeyExists(kManaged));

  // The way out: install again, then remove.
  ASSERT_EQ(server.Install().exitCode, 0);
  auto removed = server.Remove();
  ASSERT_EQ(removed.exitCode, 0) << removed.out << removed.err;
  EXPECT_EQ(server.ServiceState(kServiceName), "");
  EXPECT_FALSE(server.KeyExists(kManaged));
  EXPECT_FALSE(server.FileExists(kProgram));
  EXPECT_FALSE(server.FileExists(kGatewayDll));
}

}  // namespace
}  // namespace zentris::test
