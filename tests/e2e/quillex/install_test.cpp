// Installs of the Lotus Notes connector on a prepared Lotus Notes server,
// checked as an administrator would check them: reg query, sc query, the
// files, the archive log and the setup log.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>

#include "support/notes_server.h"
#include "support/expected_log.h"
#include "support/gateway_service.h"

namespace zentris::test {
namespace {

const std::string kExpected = std::string(ZENTRIS_SOURCE_DIR) + "/tests/e2e/quillex/expected/";
const std::string kCurrentVersion = std::string(kServiceKey) + "\\CurrentVersion";
const std::string kSettings = kCurrentVersion + "\\Settings";
const std::string kManaged = "software\\KELDRIM\\Managed Applications\\Quillex";
const std::string kSharedDlls = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
const std::string kArchiveLog = std::string(kSharedDirectory) + "\\quillex.arclog";

class QuillexInstall : public ::testing::Test {
 protected:
  void SetUp() override { server.BuildQuillexPackage({}, "first"); }

  void ExpectValue(const std::string& key, const std::string& name, const std::string& type,
                   const std::string& data) {
    auto value = server.RegValue(key, name);
    ASSERT_TRUE(value.has_value()) << key << " " << name;
    EXPECT_EQ(value->type, type) << key << " " << name;
    EXPECT_EQ(value->data, data) << key << " " << name;
  }

  NotesServer server;
};

TEST_F(QuillexInstall, FirstInstallConfiguresEverything) {
  auto run = server.Install();
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(Lines(run.out), (std::vector<std::string>{"Checking directories", "Copying files",
                                                      "Creating configuration", "Setting Rules in Registry",
                                                      "Installing the services",
                                                      "Installing ZENTRIS Plus for Lotus Notes"}));
  ExpectLogMatches(server.SetupLog(), kExpected + "first_install.log", server.LogPlaceholders());

  struct Value {
    std::string key, name, type, data;
  };
  const std::string mapping = std::string(kInstallDirectory) + "\\Mapping";
  const Value values[] = {
      {kCurrentVersion, "Version", "REG_SZ", "2.50"},
      {kCurrentVersion, "ServiceName", "REG_SZ", "KELDRIM.Quillex"},
      {kCurrentVersion, "Tab Page", "REG_SZ", "QuillexPage"},
      {kCurrentVersion, "PathName", "REG_SZ", "C:\\Lotus\\Domino\\nzentris.exe"},
      {kCurrentVersion, "Description", "REG_SZ", "ZENTRIS Plus for Lotus Notes"},
      {kSettings, "Gateway Server Name", "REG_SZ", "CN=Gateway/O=Example"},
      {kSettings, "LogPrefix", "REG_SZ", "gn"},
      {kSettings, "LogLevel", "REG_SZ", "0"},
      {kSettings, "LogDirectory", "REG_SZ", std::string(kInstallDirectory) + "\\Log"},
      {kSettings, "Mapping Database", "REG_SZ", mapping + "\\ab_no"},
      {kSettings, "Work Directory", "REG_SZ", std::string(kInstallDirectory) + "\\Tmp"},
      {kManaged, "Address Mapping Enabled", "REG_DWORD", "0x1"},
      {kManaged, "AppCategory", "REG_DWORD", "0x67"},
      {kManaged, "AppType", "REG_DWORD", "0x6e"},
      {kManaged, "Configuration Subkey", "REG_SZ", kServiceKey},
      {kManaged, "Manager DLL Version", "REG_SZ", "2.50"},
      {kSharedDlls, std::string(kSharedDirectory) + "\\kzlib.dll", "REG_DWORD", "0x2"},
      {kSharedDlls, "C:\\windows\\system32\\kzsys.dll", "REG_DWORD", "0x2"},
  };
  for (const auto& v : values) ExpectValue(v.key, v.name, v.type, v.data);

  for (const auto& hive : kRuleHives) {
    ExpectValue(kCurrentVersion + "\\" + hive.key + "\\Rule", "Origin", "REG_SZ",
                std::string("first ") + hive.file);
  }
  for (const auto& file : QuillexFiles()) EXPECT_TRUE(server.FileExists(file.path)) << file.path;
  for (const char* dir : {"\\Log", "\\Tmp", "\\Mapping"}) {
    EXPECT_TRUE(std::filesystem::is_directory(server.Host(std::string(kInstallDirectory) + dir))) << dir;
  }
  EXPECT_EQ(server.FileVersion("C:\\Lotus\\Domino\\gwnotes.dll"), "2.50.0.10");

  // Every installed file is in the archive log, shared ones flagged.
  auto log = Lines(server.ReadFile(kArchiveLog));
  ASSERT_EQ(log.size(), QuillexFiles().size());
  for (const auto& file : QuillexFiles()) {
    bool shared = std::string(file.section) == "NOTESSHAREDDLL" || std::string(file.section) == "NOTESSYSTEMDLL";
    std::string line = std::string(file.section) + (shared ? " S \"" : " - \"") + file.path + "\"";
    EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
  }

  // Registered, not started.
  EXPECT_EQ(server.ServiceState(kServiceName), "STOPPED");
  auto config = server.Admin({"sc", "qc", kServiceName});
  EXPECT_NE(config.out.find("C:\\Lotus\\Domino\\nzentris.exe"), std::string::npos) << config.out;
}

TEST_F(QuillexInstall, SecondInstallKeepsServerNameAndRulesAndTakesOverTheMappingDatabase) {
  ASSERT_EQ(server.Install().exitCode, 0);
  // An administrator edited a rule; an earlier mapping database lives elsewhere.
  server.RegAdd(kCurrentVersion + "\\Rules To X.400\\Rule", "Origin", "REG_SZ", "edited");
  for (const char* extension : {"CDX", "FPT", "DBF"}) {
    server.WriteFile(std::string("C:\\OldGateway\\Map\\ab_no.") + extension, std::string("old ") + extension);
  }
  server.RegAdd(kSettings, "Mapping Database", "REG_SZ", "C:\\OldGateway\\Map\\ab_no");
  server.BuildQuillexPackage({}, "second");
  server.WriteFile(kLogPath, "");

  auto run = server.Install({"NOTESSERVERNAME=CN=Other/O=Example"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  ExpectLogMatches(server.SetupLog(), kExpected + "second_install.log", server.LogPlaceholders());

  ExpectValue(kSettings, "Gateway Server Name", "REG_SZ", "CN=Gateway/O=Example");
  ExpectValue(kCurrentVersion + "\\Rules To X.400\\Rule", "Origin", "REG_SZ", "edited");
  ExpectValue(kCurrentVersion + "\\Rule Sets To Other\\Rule", "Origin", "REG_SZ", "first RSTOPROP.key");
  const std::string mapping = std::string(kInstallDirectory) + "\\Mapping";
  ExpectValue(kSettings, "Mapping Database", "REG_SZ", mapping + "\\ab_no");
  // The old database files were taken over; the package's kept them (overwrite mode 2).
  EXPECT_EQ(server.ReadFile(mapping + "\\ab_no.DBF"), "empty mapping DBF\n");
  EXPECT_EQ(server.ReadFile("C:\\OldGateway\\Map\\ab_no.DBF"), "old DBF");
  ExpectValue(kSharedDlls, std::string(kSharedDirectory) + "\\kzlib.dll", "REG_DWORD", "0x3");
  EXPECT_EQ(server.ServiceState(kServiceName), "STOPPED");
}

TEST_F(QuillexInstall, RunningLegacyServiceIsStoppedAndRemovedThroughItsExecutable) {
  server.WriteGatewayExecutable("C:\\ZENTRIS\\nzentris.exe");
  ASSERT_EQ(RunProgram({"zentris-machine", "--machine", server.Machine().Root(), "sc", "create",
                        "ZENTRIS.Quillex", "binPath=", "C:\\ZENTRIS\\nzentris.exe"})
                .exitCode,
            0);
  server.RegAdd("system\\currentcontrolset\\services\\EventLog\\Application\\ZENTRIS.QUILLEX",
                "EventMessageFile", "REG_SZ", "C:\\ZENTRIS\\nzentris.exe");
  ASSERT_EQ(server.Admin({"sc", "start", "ZENTRIS.Quillex"}).exitCode, 0);
  ASSERT_TRUE(server.AwaitServiceState("ZENTRIS.Quillex", "RUNNING", 5)) << server.ServiceState("ZENTRIS.Quillex");

  auto run = server.Install();
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  ExpectLogMatches(server.SetupLog(), kExpected + "legacy_service.log", server.LogPlaceholders());
  EXPECT_EQ(server.ServiceState("ZENTRIS.Quillex"), "");
  EXPECT_FALSE(server.KeyExists("system\\currentcontrolset\\services\\EventLog\\Application\\ZENTRIS.QUILLEX"));
  EXPECT_EQ(server.ServiceState(kServiceName), "STOPPED");
}

TEST(QuillexLegacyService, StoppedOrBrokenLegacyServices) {
  const std::string legacy = "ZENTRIS.Quillex";
  const std::string registration = "system\\currentcontrolset\\services\\ZENTRIS.QUILLEX";
  struct Case {
    const char* title;
    bool withImagePath;
    std::uint32_t removeExitCode;
    int exitCode;
    const char* lastLegacyLine;
  };
  const Case cases[] = {
      {"stopped: no stop request, and ImagePath wins over PathName", true, 0, 0, "Old ZENTRIS Plus service removed"},
      {"neither ImagePath nor PathName", false, 0, 7, "Error: Unable to find path of executable"},
      {"the executable's remove run fails", true, 3, 7, "Error: Unable to uninstall ZENTRIS Plus for Lotus Notes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    NotesServer server;
    server.BuildQuillexPackage({}, "first");
    server.WriteGatewayExecutable("C:\\ZENTRIS\\nzentris.exe");
    ASSERT_EQ(server.Admin({"sc", "create", legacy, "binPath=", "C:\\ZENTRIS\\nzentris.exe"}).exitCode, 0);
    if (c.withImagePath) {
      server.RegAdd("software\\keldrim\\services\\QUILLEX\\currentversion", "PathName", "REG_SZ",
                    "C:\\Elsewhere\\nzentris.exe");
    } else {
      ASSERT_EQ(server.Admin({"reg", "delete", "HKLM\\" + registration, "/v", "ImagePath", "/f"}).exitCode, 0);
    }
    if (c.removeExitCode) SetGatewaySetting(u"ZENTRIS.Quillex", u"RemoveExitCode", c.removeExitCode);

    auto run = server.Install();
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    auto log = UntimedLogLines(server.SetupLog());
    // The legacy removal's last line comes just before the checks, or ends a failed run.
    auto checking = std::find(log.begin(), log.end(), "Checking directories");
    ASSERT_NE(checking, log.begin());
    EXPECT_EQ(*std::prev(checking), c.lastLegacyLine);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Stopping " + legacy), 0);
    if (c.withImagePath) {
      EXPECT_NE(std::find(log.begin(), log.end(), "Executing C:\\ZENTRIS\\nzentris.exe -remove " + legacy), log.end());
    }
    EXPECT_EQ(server.ServiceState(legacy), c.exitCode == 0 ? "" : "STOPPED");
    EXPECT_EQ(std::filesystem::exists(server.Host(kInstallDirectory)), c.exitCode == 0);
  }
}

}  // namespace
}  // namespace zentris::test
