// Setup runs started side by side on one machine take turns: each holds the
// setup run mutex for its whole call, so two installs record every file
// they install in the archive log, and a removal beside an install leaves
// nothing behind that the log does not know.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "support/gateway_service.h"
#include "support/notes_server.h"

namespace zentris::test {
namespace {

const std::string kArchiveLog = std::string(kSharedDirectory) + "\\quillex.arclog";
const std::string kSharedDlls = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
const std::string kWaiting = "Waiting for another setup run to finish";
constexpr char kLibrary[] = "quillex_setup.so";

std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

long Waits(const ProgramResult& run) {
  auto lines = Lines(run.out);
  return std::count(lines.begin(), lines.end(), kWaiting);
}

// What the machine holds of the connector's files: which exist, their
// SharedDLLs counts, and the archive log's lines in sorted order.
struct FileState {
  std::map<std::string, bool> exists;
  std::map<std::string, std::string> sharedCounts;
  std::vector<std::string> archiveLog;
};

void ExpectSameState(const FileState& state, const FileState& expected) {
  EXPECT_EQ(state.exists, expected.exists);
  EXPECT_EQ(state.sharedCounts, expected.sharedCounts);
  EXPECT_EQ(state.archiveLog, expected.archiveLog);
}

FileState StateOf(const NotesServer& server) {
  FileState state;
  for (const auto& file : QuillexFiles()) {
    state.exists[file.path] = server.FileExists(file.path);
    if (auto count = server.RegValue(kSharedDlls, file.path)) state.sharedCounts[file.path] = count->data;
  }
  state.archiveLog = Sorted(Lines(server.ReadFile(kArchiveLog)));
  return state;
}

// Every file of the connector that is on the machine has its line in the
// archive log, so that a removal finds it.
void ExpectEveryInstalledFileRecorded(const NotesServer& server) {
  std::string log = server.ReadFile(kArchiveLog);
  for (const auto& file : QuillexFiles()) {
    if (server.FileExists(file.path)) {
      EXPECT_NE(log.find(file.path), std::string::npos) << file.path;
    }
  }
}

TEST(ConcurrentRuns, InstallsAtOnceLeaveWhatInstallsInARowLeave) {
  constexpr int kRuns = 3;
  NotesServer inARow;
  inARow.BuildQuillexPackage({}, "first");
  for (int i = 0; i < kRuns; ++i) ASSERT_EQ(inARow.Install().exitCode, 0);

  NotesServer atOnce;
  atOnce.BuildQuillexPackage({}, "first");
  std::vector<std::unique_ptr<StartedProgram>> started;
  for (int i = 0; i < kRuns; ++i) started.push_back(atOnce.StartSetup("install", kLibrary, NotesServer::InstallParameters()));
  long waits = 0;
  for (auto& program : started) {
    auto run = program->Wait();
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    waits += Waits(run);
  }
  EXPECT_LT(waits, kRuns);  // the first run waits for nobody

  ExpectSameState(StateOf(atOnce), StateOf(inARow));
  ExpectEveryInstalledFileRecorded(atOnce);
  ASSERT_EQ(inARow.Remove().exitCode, 0);
  ASSERT_EQ(atOnce.Remove().exitCode, 0);
  ExpectSameState(StateOf(atOnce), StateOf(inARow));
  EXPECT_FALSE(atOnce.FileExists(std::string(kNotesDirectory) + "\\nzentris.exe"));
}

// An install and a removal: the one that starts first is caught in its
// gateway switch (a first install registering the service, or the removal
// of an installed connector unregistering it), and the other waits for it.
TEST(ConcurrentRuns, AnInstallAndARemovalTakeTurns) {
  struct Case {
    const char* first;        // "install" or "remove"
    const char16_t* pause;    // the gateway setting that catches it
    const char16_t* caught;   // what the gateway announces then
  };
  const Case cases[] = {{"install", u"InstallPause", u"-install KELDRIM.Quillex"},
                        {"remove", u"RemovePause", u"-remove KELDRIM.Quillex"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    NotesServer server;
    server.BuildQuillexPackage({}, "first");
    const bool installFirst = std::string(c.first) == "install";
    if (!installFirst) {
      ASSERT_EQ(server.Install().exitCode, 0);
    }
    SetGatewaySetting(u"KELDRIM.Quillex", c.pause, 1500);

    auto install = installFirst ? server.StartSetup("install", kLibrary, NotesServer::InstallParameters()) : nullptr;
    auto removal = installFirst ? nullptr : server.StartSetup("remove", kLibrary, NotesServer::RemoveParameters());
    ASSERT_TRUE(AwaitGatewayPause(c.caught, 20));
    if (installFirst) {
      removal = server.StartSetup("remove", kLibrary, NotesServer::RemoveParameters());
    } else {
      install = server.StartSetup("install", kLibrary, NotesServer::InstallParameters());
    }
    auto installRun = install->Wait(), removalRun = removal->Wait();
    ASSERT_EQ(installRun.exitCode, 0) << installRun.out << installRun.err;
    ASSERT_EQ(removalRun.exitCode, 0) << removalRun.out << removalRun.err;
    // The second run waited, once, before it did anything.
    const ProgramResult& waiter = installFirst ? removalRun : installRun;
    EXPECT_EQ(Waits(installFirst ? installRun : removalRun), 0);
    EXPECT_EQ(Lines(waiter.out).front(), kWaiting);
    EXPECT_EQ(Waits(waiter), 1);

    if (!installFirst) {
      // The install came last: it recorded all it copied, and one more removal takes it all away.
      ExpectEveryInstalledFileRecorded(server);
      ASSERT_EQ(server.Remove().exitCode, 0);
    }
    // The last removal removed every file the installs copied into its sections.
    for (const auto& file : QuillexFiles()) {
      if (std::string(file.section) == "NOTESFILE") {
        EXPECT_FALSE(server.FileExists(file.path)) << file.path;
      }
    }
    EXPECT_EQ(server.ReadFile(kArchiveLog).find("NOTESFILE"), std::string::npos);
  }
}

TEST(ConcurrentRuns, ARunWaitingForAKilledRunTakesOver) {
  NotesServer server;
  server.BuildQuillexPackage({}, "first");
  SetGatewaySetting(u"KELDRIM.Quillex", u"InstallPause", 60000);
  auto killed = server.StartSetup("install", kLibrary, NotesServer::InstallParameters());
  ASSERT_TRUE(AwaitGatewayPause(u"-install KELDRIM.Quillex", 20));
  SetGatewaySetting(u"KELDRIM.Quillex", u"InstallPause", 0);
  auto waiting = server.StartSetup("install", kLibrary, NotesServer::InstallParameters({"LogPath=C:\\Temp\\second.log"}));
  ASSERT_TRUE(waiting->AwaitOutput(kWaiting, 20));
  killed->Kill();

  auto run = waiting->Wait();
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(Lines(run.out).front(), kWaiting);
  auto log = UntimedLogLines(server.ReadFile("C:\\Temp\\second.log"));
  EXPECT_NE(std::find(log.begin(), log.end(), "The setup run before this one ended without finishing"), log.end());
  ExpectEveryInstalledFileRecorded(server);
}

}  // namespace
}  // namespace zentris::test
