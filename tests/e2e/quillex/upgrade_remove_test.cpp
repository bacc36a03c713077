// Upgrade and removal of an installed Lotus Notes connector.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/notes_server.h"
#include "support/expected_log.h"
#include "support/gateway_service.h"
#include "support/pe_builder.h"

namespace zentris::test {
namespace {

const std::string kExpected = std::string(ZENTRIS_SOURCE_DIR) + "/tests/e2e/quillex/expected/";
const std::string kCurrentVersion = std::string(kServiceKey) + "\\CurrentVersion";
const std::string kManaged = "software\\KELDRIM\\Managed Applications\\Quillex";
const std::string kSharedDlls = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
const std::string kArchiveLog = std::string(kSharedDirectory) + "\\quillex.arclog";

class QuillexInstalled : public ::testing::Test {
 protected:
  void SetUp() override {
    server.BuildQuillexPackage({}, "first");
    auto run = server.Install();
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    server.WriteFile(kLogPath, "");  // each scenario's log starts here
  }

  void StartService() {
    ASSERT_EQ(server.Admin({"sc", "start", kServiceName}).exitCode, 0);
    WaitFor("RUNNING");
  }
  void WaitFor(const std::string& state) {
    ASSERT_TRUE(server.AwaitServiceState(kServiceName, state, 5)) << server.ServiceState(kServiceName);
  }

  NotesServer server;
};

TEST_F(QuillexInstalled, UpgradeStopsCopiesUpdatesAndStartsAgain) {
  StartService();
  // The new package has a newer gateway DLL and shared DLL, but an older
  // system DLL than the one installed meanwhile by someone else.
  WriteVersionedPe(server.Host("C:\\windows\\system32\\kzsys.dll"), PeWithVersion(3, 9, 0, 0));
  server.BuildQuillexPackage({.gatewayDll = 20, .sharedDll = 2, .systemDll = 2}, "upgrade");

  auto run = server.Upgrade();
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(Lines(run.out), (std::vector<std::string>{"Reading configuration", "Stopping services",
                                                      "Stopping ZENTRIS Plus for Lotus Notes", "Copying files",
                                                      "Upgrading the services", "Upgrading ZENTRIS Plus for Lotus Notes",
                                                      "Starting ZENTRIS Plus for Lotus Notes"}));
  ExpectLogMatches(server.SetupLog(), kExpected + "upgrade.log", server.LogPlaceholders());
  EXPECT_EQ(server.FileVersion("C:\\Lotus\\Domino\\gwnotes.dll"), "2.50.0.20");
  EXPECT_EQ(server.FileVersion(std::string(kSharedDirectory) + "\\kzlib.dll"), "1.2.0.0");
  EXPECT_EQ(server.FileVersion("C:\\windows\\system32\\kzsys.dll"), "3.9.0.0");
  EXPECT_EQ(server.ReadFile(std::string(kNotesDataDirectory) + "\\gwmail.ntf"), "mail template upgrade\n");
  // The rule files are no part of an upgrade.
  EXPECT_EQ(server.RegValue(kCurrentVersion + "\\Rules To Other\\Rule", "Origin")->data, "first RUTOPROP.key");
  EXPECT_EQ(server.ServiceState(kServiceName), "RUNNING");
  server.Admin({"sc", "stop", kServiceName});
  WaitFor("STOPPED");
}

TEST_F(QuillexInstalled, UpgradeOverAReadOnlyFileFailsAfterCopyingTheOthers) {
  const std::string gatewayDll = std::string(kNotesDirectory) + "\\gwnotes.dll";
  ASSERT_EQ(server.Admin({"attrib", "+r", gatewayDll}).exitCode, 0);
  server.BuildQuillexPackage({.gatewayDll = 20, .sharedDll = 2}, "upgrade");

  auto run = server.Upgrade();
  EXPECT_EQ(run.exitCode, 9) << run.out << run.err;
  EXPECT_NE(server.SetupLog().find("Error - Unable to copy all installation files"), std::string::npos);
  EXPECT_EQ(server.FileVersion(gatewayDll), "2.50.0.10");
  EXPECT_EQ(server.FileVersion(std::string(kSharedDirectory) + "\\kzlib.dll"), "1.2.0.0");
  EXPECT_EQ(server.ReadFile(std::string(kNotesDataDirectory) + "\\gwmail.ntf"), "mail template upgrade\n");
}

TEST_F(QuillexInstalled, UpgradeOfAStoppedServiceSendsNoStop) {
  auto run = server.Upgrade();
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  auto messages = Lines(run.out);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "Stopping ZENTRIS Plus for Lotus Notes"), 0);
  WaitFor("RUNNING");
  server.Admin({"sc", "stop", kServiceName});
  WaitFor("STOPPED");
}

TEST_F(QuillexInstalled, ServiceThatDoesNotStartAfterTheUpdateStillSucceeds) {
  SetGatewaySetting(u"KELDRIM.Quillex", u"StartFailure", 1);
  auto run = server.Upgrade();
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  auto log = UntimedLogLines(server.SetupLog());
  EXPECT_EQ(log.back(), "Service - Unable to start service 'KELDRIM.Quillex'");
  EXPECT_EQ(server.ServiceState(kServiceName), "STOPPED");
}

TEST(QuillexUpgrade, SharedDllsFollowTheRunsSharedDirectoryAndEmptyDestinationsAreSkipped) {
  NotesServer server;
  std::filesystem::create_directories(server.Host("C:\\Shared"));
  server.BuildQuillexPackage({}, "first");
  ASSERT_EQ(server.Install({"KELDRIMSystem=C:\\Shared"}).exitCode, 0);
  server.BuildQuillexPackage({.sharedDll = 2}, "upgrade");
  server.WriteFile(kLogPath, "");

  auto run = server.Upgrade({"KELDRIMSystem=C:\\Shared", "MAPDIRECTORY="});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  // The new shared DLL replaces the one in use, and lands nowhere else.
  EXPECT_EQ(server.FileVersion("C:\\Shared\\kzlib.dll"), "1.2.0.0");
  EXPECT_FALSE(server.FileExists("C:\\Program Files\\Common Files\\kzlib.dll"));
  EXPECT_FALSE(server.FileExists(std::string(kSharedDirectory) + "\\kzlib.dll"));
  EXPECT_EQ(server.RegValue(kSharedDlls, "C:\\Shared\\kzlib.dll")->data, "0x3");
  auto log = UntimedLogLines(server.SetupLog());
  EXPECT_NE(std::find(log.begin(), log.end(), "Copy section  NOTESSHAREDDLL to C:\\Shared"), log.end());
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& line) { return line.find("NOTESMAPPINGDB") != std::string::npos; }),
            0);
}

TEST_F(QuillexInstalled, RemovalGoesOnWithoutAManagedApplicationsKey) {
  ASSERT_EQ(server.Admin({"reg", "delete", "HKLM\\" + kManaged, "/f"}).exitCode, 0);
  auto run = server.Remove();
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  auto log = UntimedLogLines(server.SetupLog());
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "Error deleting 'Managed Applications registry key'-" + kManaged),
            log.end());
  EXPECT_FALSE(server.FileExists(std::string(kNotesDirectory) + "\\gwnotes.dll"));  // the files still go
}

TEST_F(QuillexInstalled, RemovalDeletesThreeSectionsAndTheRegistration) {
  StartService();
  auto run = server.Remove();
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  ExpectLogMatches(server.SetupLog(), kExpected + "remove.log", server.LogPlaceholders());

  EXPECT_EQ(server.ServiceState(kServiceName), "");
  EXPECT_FALSE(server.KeyExists(kManaged));
  EXPECT_TRUE(server.KeyExists(kCurrentVersion + "\\Settings"));
  EXPECT_TRUE(server.KeyExists(kCurrentVersion + "\\Rules To X.400"));
  for (const auto& file : QuillexFiles()) {
    std::string section = file.section;
    bool removed = section == "NOTESFILE";  // shared DLLs are counted down, not deleted
    EXPECT_EQ(server.FileExists(file.path), !removed) << file.path;
  }
  EXPECT_EQ(server.RegValue(kSharedDlls, std::string(kSharedDirectory) + "\\kzlib.dll")->data, "0x1");
  EXPECT_EQ(server.RegValue(kSharedDlls, "C:\\windows\\system32\\kzsys.dll")->data, "0x1");
  // The lines of the kept sections stay in the archive log.
  auto log = Lines(server.ReadFile(kArchiveLog));
  EXPECT_EQ(log.size(), 8u);
  for (const auto& line : log) EXPECT_TRUE(line.rfind("NOTESDATAFILE", 0) == 0 || line.rfind("NOTESMAPPINGDB", 0) == 0 ||
                                           line.rfind("NOTESKEYFILES", 0) == 0) << line;

  // A second removal finds no service and deletes nothing more.
  server.WriteFile(kLogPath, "");
  auto again = server.Remove();
  EXPECT_EQ(again.exitCode, 7);
  ExpectLogMatches(server.SetupLog(), kExpected + "remove_again.log", server.LogPlaceholders());
  EXPECT_EQ(server.RegValue(kSharedDlls, std::string(kSharedDirectory) + "\\kzlib.dll")->data, "0x1");
  EXPECT_EQ(Lines(server.ReadFile(kArchiveLog)).size(), 8u);
}

TEST_F(QuillexInstalled, RemovalWithoutTargetServiceUsesTheDefaultName) {
  std::vector<std::string> parameters = {"Options=QUILLEX", std::string("LogPath=") + kLogPath};
  auto run = server.Setup("remove", "quillex_setup.so", parameters);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(server.ServiceState(kServiceName), "");
  EXPECT_FALSE(server.KeyExists(kManaged));
}

// Waits out the library's ten-second stop budget: the setup runs as a child
// with the shipped library, which no clock seam reaches.
TEST_F(QuillexInstalled, ServiceThatDoesNotStopFailsTheUpgrade) {
  SetGatewaySetting(u"KELDRIM.Quillex", u"StopStallAt", 1);
  SetGatewaySetting(u"KELDRIM.Quillex", u"StallTime", 30000);
  SetGatewaySetting(u"KELDRIM.Quillex", u"StopWaitHint", 1000);  // the log names it
  StartService();
  auto run = server.Upgrade();
  EXPECT_EQ(run.exitCode, 7) << run.out << run.err;
  ExpectLogMatches(server.SetupLog(), kExpected + "upgrade_stop_fails.log", server.LogPlaceholders());
  EXPECT_EQ(server.FileVersion("C:\\Lotus\\Domino\\gwnotes.dll"), "2.50.0.10");  // nothing copied
}

}  // namespace
}  // namespace zentris::test
