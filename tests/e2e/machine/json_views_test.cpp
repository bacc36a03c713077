// The views for scripts: --json of snapshot list, sc query and --preview,
// and --preview --summary.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "support/run_program.h"
#include "support/temp_machine.h"

namespace zentris::test {
namespace {

ProgramResult RunOn(const TempMachine& machine, std::vector<std::string> args) {
  args.insert(args.begin() + 1, {"--machine", machine.Root()});
  return RunProgram(args);
}

TEST(JsonViews, SnapshotListAndScQuery) {
  TempMachine machine;
  EXPECT_EQ(RunOn(machine, {"zentris-machine", "snapshot", "list", "--json"}).out, "{\"snapshots\": []}\n");
  ASSERT_EQ(RunOn(machine, {"zentris-machine", "snapshot", "create", "first"}).exitCode, 0);
  auto snapshots = RunOn(machine, {"zentris-machine", "snapshot", "list", "--json"});
  EXPECT_TRUE(std::regex_match(snapshots.out, std::regex(R"(\{"snapshots": \[\{"name": "first", "created": )"
                                                         R"("\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC", )"
                                                         R"("runningServices": \[\]\}\]\}\n)")))
      << snapshots.out;

  ASSERT_EQ(RunOn(machine, {"zentris-machine", "sc", "create", "Svc", "binPath=", "C:\\svc.exe",
                            "DisplayName=", "A \"quoted\" name"})
                .exitCode,
            0);
  const std::string object =
      "{\"name\": \"Svc\", \"type\": 16, \"typeName\": \"WIN32_OWN_PROCESS\", \"state\": 1, \"stateName\": "
      "\"STOPPED\", \"win32ExitCode\": 1077, \"serviceExitCode\": 0, \"pid\": 0}";
  EXPECT_EQ(RunOn(machine, {"zentris-machine", "sc", "query", "Svc", "--json"}).out,
            "{\"services\": [" + object + "]}\n");
  std::string listed = object;
  listed.insert(listed.find(", \"type\""), ", \"displayName\": \"A \\\"quoted\\\" name\"");
  EXPECT_EQ(RunOn(machine, {"zentris-machine", "sc", "QUERYEX", "state=", "all", "--json"}).out,
            "{\"services\": [" + listed + "]}\n");
  auto refused = RunOn(machine, {"zentris-machine", "sc", "qc", "Svc", "--json"});
  EXPECT_EQ(refused.exitCode, 1639 & 0xFF);
  EXPECT_EQ(refused.err.rfind("sc: --json is for query and queryex\n", 0), 0u) << refused.err;
}

TEST(JsonViews, PreviewSummaryAndJson) {
  TempMachine machine;
  const std::vector<std::string> run = {"install", BinPath("probe_setup.so"), "Options=PROBE", "LogPath=C:\\p.log"};
  auto preview = [&](std::vector<std::string> flags) {
    std::vector<std::string> args = {"zentris-setup", "--preview"};
    args.insert(args.end(), flags.begin(), flags.end());
    args.insert(args.end(), run.begin(), run.end());
    return RunOn(machine, args);
  };
  auto summary = preview({"--summary"});
  EXPECT_EQ(summary.exitCode, 0) << summary.err;
  // The probe's log is the one file; the run's own record is in the registry.
  EXPECT_TRUE(std::regex_search(summary.out, std::regex("What the run would change:\n"
                                                        "  registry keys: [0-9]+ added, 0 removed\n"
                                                        "  values: [0-9]+ added, 0 changed, 0 removed\n"
                                                        "  files: 1 added, 0 changed, 0 removed\n"
                                                        "  services: 0 added, 0 changed, 0 removed\n")))
      << summary.out;
  EXPECT_EQ(summary.out.find("C:\\p.log"), std::string::npos) << "a summary, not each change";

  // Standard output holds the document alone; the host messages go to stderr.
  auto json = preview({"--json"});
  EXPECT_EQ(json.exitCode, 0) << json.err;
  EXPECT_EQ(json.out.rfind('{', 0), 0u) << json.out;
  EXPECT_NE(json.out.find("\"files\": ["), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("p.log"), std::string::npos) << json.out;
  EXPECT_EQ(json.out.find("Probe install done"), std::string::npos);
  EXPECT_NE(json.err.find("Probe install done\n"), std::string::npos) << json.err;
  EXPECT_NE(json.err.find("Status: 0\n"), std::string::npos) << json.err;

  EXPECT_EQ(RunOn(machine, {"zentris-setup", "--summary", "install", BinPath("probe_setup.so")}).exitCode, 2);
  EXPECT_EQ(preview({"--summary", "--json"}).exitCode, 2);
  EXPECT_FALSE(std::filesystem::exists(machine.Host(u"C:\\p.log"))) << "a preview left the machine as it was";
}

}  // namespace
}  // namespace zentris::test
