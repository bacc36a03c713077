// Installs of the Lotus Notes connector that fail, and the component not
// being selected.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/notes_server.h"
#include "support/expected_log.h"
#include "support/gateway_service.h"

namespace zentris::test {
namespace {

const std::string kExpected = std::string(ZENTRIS_SOURCE_DIR) + "/tests/e2e/quillex/expected/";

class QuillexFailures : public ::testing::Test {
 protected:
  void SetUp() override { server.BuildQuillexPackage({}, "first"); }
  NotesServer server;
};

TEST_F(QuillexFailures, NotSelectedTouchesNothing) {
  for (const char* options : {"Options=quillex", "Options=TAVRIX"}) {
    auto run = server.Install({options});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
  }
  EXPECT_TRUE(server.FileExists(kLogPath));  // the log is created, the gates write nothing
  EXPECT_EQ(server.SetupLog(), "");
  EXPECT_FALSE(std::filesystem::exists(server.Host(kInstallDirectory)));
  EXPECT_FALSE(server.KeyExists(kServiceKey));
}

TEST_F(QuillexFailures, MissingLotusNotesDirectory) {
  auto run = server.Install({"NOTESDIRECTORY=C:\\Lotus\\Missing"});
  EXPECT_EQ(run.exitCode, 7);
  EXPECT_EQ(Lines(run.out).back(), "Unable to find Lotus Notes server directory: C:\\Lotus\\Missing");
  ExpectLogMatches(server.SetupLog(), kExpected + "missing_notes_directory.log", server.LogPlaceholders());
  EXPECT_FALSE(std::filesystem::exists(server.Host(kInstallDirectory)));
}

TEST_F(QuillexFailures, NotesLibraryNotOnTheSearchPath) {
  server.Machine().SetSetting("path", "C:\\windows\\system32;C:\\windows");
  auto run = server.Install();
  EXPECT_EQ(run.exitCode, 12);
  EXPECT_EQ(Lines(run.out).back(), "Error: Unable to locate Lotus Notes server dll <nnotes.dll> in path.");
  ExpectLogMatches(server.SetupLog(), kExpected + "nnotes_not_found.log", server.LogPlaceholders());
}

TEST_F(QuillexFailures, InstallIntoTheNotesDirectorySkipsTheLibrarySearch) {
  server.Machine().SetSetting("path", "C:\\windows\\system32;C:\\windows");
  auto run = server.Install({std::string("INSTALLDIRECTORY=")});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_TRUE(std::filesystem::is_directory(server.Host("C:\\Lotus\\Domino\\Mapping")));
}

TEST_F(QuillexFailures, DirectoryThatCannotBeCreated) {
  // A trailing backslash doubles the one of the log directory's default.
  auto run = server.Install({"INSTALLDIRECTORY=C:\\Gateway\\"});
  EXPECT_EQ(run.exitCode, 9);
  EXPECT_EQ(Lines(run.out).back(), "Unable to create the Log directory: C:\\Gateway\\\\Log");
  ExpectLogMatches(server.SetupLog(), kExpected + "log_directory_refused.log", server.LogPlaceholders());
  EXPECT_TRUE(std::filesystem::is_directory(server.Host("C:\\Gateway")));  // made before the failure
}

TEST_F(QuillexFailures, GatewayExecutableThatFailsToInstall) {
  SetGatewaySetting(u"KELDRIM.Quillex", u"InstallExitCode", 3);
  auto run = server.Install();
  EXPECT_EQ(run.exitCode, 9);
  ExpectLogMatches(server.SetupLog(), kExpected + "service_install_fails.log", server.LogPlaceholders());
  EXPECT_EQ(server.ServiceState(kServiceName), "");
  EXPECT_FALSE(server.KeyExists("software\\KELDRIM\\Managed Applications\\Quillex"));
  EXPECT_TRUE(server.KeyExists(std::string(kServiceKey) + "\\CurrentVersion\\Rules To X.400"));  // not undone
}

TEST_F(QuillexFailures, FullDiskFailsTheCopyAfterTheOtherFiles) {
  // The mail template is the one file too big for what is left of the disk:
  // its stored (compressed) form fits, its expansion does not.
  const std::size_t kLeft = std::filesystem::file_size(BinPath("gateway-service")) + (1 << 20);
  server.BuildQuillexPackage({.templatePadding = kLeft + (64 << 10)}, "first");
  auto run = server.SetupOnAFullDisk("install", "quillex_setup.so", NotesServer::InstallParameters(), kLeft);
  EXPECT_EQ(run.exitCode, 9) << run.out << run.err;
  EXPECT_EQ(Lines(run.out).back(), "Unable to copy archive files");
  EXPECT_NE(server.SetupLog().find("Error - Unable to copy all installation files"), std::string::npos);

  const std::string kTemplate = std::string(kNotesDataDirectory) + "\\gwmail.ntf";
  EXPECT_FALSE(server.FileExists(kTemplate));
  const auto log = Lines(server.ReadFile(std::string(kSharedDirectory) + "\\quillex.arclog"));
  for (const auto& file : QuillexFiles()) {
    if (file.path == kTemplate) continue;
    EXPECT_TRUE(server.FileExists(file.path)) << file.path;
    EXPECT_NE(std::find_if(log.begin(), log.end(),
                           [&](const std::string& line) { return line.find(file.path) != std::string::npos; }),
              log.end())
        << file.path;
  }
  EXPECT_EQ(log.size(), QuillexFiles().size() - 1);
  for (const auto& entry : std::filesystem::directory_iterator(server.Host(kNotesDataDirectory)))
    EXPECT_EQ(entry.path().filename().string().rfind("~zs", 0), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace zentris::test
