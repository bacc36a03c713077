// zentris-machine snapshot and diff: a snapshot, changes, a diff that shows
// exactly those changes, a restore that brings the machine back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "platform/synchronization.h"
#include "platform/unique_handle.h"
#include "support/connector_machine.h"
#include "toolkit/setup/setup_run_lock.h"

namespace zentris::test {
namespace {

constexpr char kGateway[] = "C:\\Gateway\\gateway.exe";

// Pids change from run to run.
std::string WithoutPids(const std::string& text) { return std::regex_replace(text, std::regex("pid [0-9]+"), "pid N"); }

class MachineSnapshot : public ::testing::Test {
 protected:
  void SetUp() override {
    machine.RegAdd("SOFTWARE\\Example", "Kept", "REG_SZ", "same");
    machine.RegAdd("SOFTWARE\\Example", "Changed", "REG_DWORD", "1");
    machine.RegAdd("SOFTWARE\\Example\\Old", "Gone", "REG_SZ", "soon");
    machine.WriteFile("C:\\Data\\kept.txt", "kept\n");
    machine.WriteFile("C:\\Data\\changed.txt", "first\n");
    machine.WriteFile("C:\\Data\\removed.txt", "first\n");
    machine.WriteGatewayExecutable(kGateway);
    ASSERT_EQ(machine.Admin({"sc", "create", "Gateway", "binPath=", kGateway}).exitCode, 0);
    ASSERT_EQ(machine.Admin({"sc", "create", "Retired", "binPath=", kGateway}).exitCode, 0);
  }
  void TearDown() override {
    if (machine.ServiceState("Gateway") != "RUNNING") return;
    machine.Admin({"sc", "stop", "Gateway"});
    machine.AwaitServiceState("Gateway", "STOPPED", 5);
  }

  ProgramResult Snapshot(const std::vector<std::string>& args) const {
    std::vector<std::string> all = {"snapshot"};
    all.insert(all.end(), args.begin(), args.end());
    return machine.Admin(all);
  }

  // One change of each kind a diff reports.
  void ChangeEverything() const {
    machine.RegAdd("SOFTWARE\\Example", "Changed", "REG_DWORD", "2");
    machine.RegAdd("SOFTWARE\\Example\\New", "Added", "REG_MULTI_SZ", "a\\0b");
    ASSERT_EQ(machine.Admin({"reg", "delete", "HKLM\\SOFTWARE\\Example\\Old", "/f"}).exitCode, 0);
    machine.WriteFile("C:\\Data\\changed.txt", "second version\n");
    std::filesystem::remove(machine.Host("C:\\Data\\removed.txt"));
    machine.WriteFile("C:\\Data\\New\\added.txt", "kept\n");
    ASSERT_EQ(machine.Admin({"attrib", "+r", "+h", "C:\\Data\\kept.txt"}).exitCode, 0);
    ASSERT_EQ(machine.Admin({"sc", "create", "Added", "binPath=", "C:\\added.exe", "start=", "auto"}).exitCode, 0);
    ASSERT_EQ(machine.Admin({"sc", "delete", "Retired"}).exitCode, 0);
    ASSERT_EQ(machine.Admin({"sc", "start", "Gateway"}).exitCode, 0);
    ASSERT_TRUE(machine.AwaitServiceState("Gateway", "RUNNING", 5));
  }

  ConnectorMachine machine;
};

TEST_F(MachineSnapshot, DiffShowsExactlyWhatChanged) {
  auto created = Snapshot({"create", "before"});
  ASSERT_EQ(created.exitCode, 0) << created.err;
  EXPECT_EQ(created.out, "Snapshot before of the machine " + machine.Machine().Root() + " created.\n");
  auto unchanged = machine.Admin({"diff", "before"});
  EXPECT_EQ(unchanged.exitCode, 0);
  EXPECT_EQ(unchanged.out, "No differences.\n");

  ChangeEverything();
  auto diff = machine.Admin({"diff", "before"});
  EXPECT_EQ(diff.exitCode, 1) << diff.err;
  EXPECT_EQ(WithoutPids(diff.out),
            "Registry (HKEY_LOCAL_MACHINE):\n"
            "  ~ SOFTWARE\\Example\n"
            "      ~ Changed  REG_DWORD  0x1 -> 0x2\n"
            "  + SOFTWARE\\Example\\New\n"
            "      + Added  REG_MULTI_SZ  a\\0b\n"
            "  - SOFTWARE\\Example\\Old\n"
            "      - Gone  REG_SZ  soon\n"
            "  + SYSTEM\\CurrentControlSet\\Services\\Added\n"
            "      + ErrorControl  REG_DWORD  0x1\n"
            "      + ImagePath  REG_EXPAND_SZ  C:\\added.exe\n"
            "      + ObjectName  REG_SZ  LocalSystem\n"
            "      + Start  REG_DWORD  0x2\n"
            "      + Type  REG_DWORD  0x10\n"
            "  - SYSTEM\\CurrentControlSet\\Services\\Retired\n"
            "      - ErrorControl  REG_DWORD  0x1\n"
            "      - ImagePath  REG_EXPAND_SZ  C:\\Gateway\\gateway.exe\n"
            "      - ObjectName  REG_SZ  LocalSystem\n"
            "      - Start  REG_DWORD  0x3\n"
            "      - Type  REG_DWORD  0x10\n"
            "Files:\n"
            "  ~ C:\\Data\\changed.txt  size 6 -> 15, sha256 b640e840b19d3786 -> 66ed1142ab3b2f1c\n"
            "  ~ C:\\Data\\kept.txt  attributes none -> HR\n"
            "  + C:\\Data\\New\\  directory\n"
            "  + C:\\Data\\New\\added.txt  5 bytes, sha256 78051faade059d70\n"
            "  - C:\\Data\\removed.txt  6 bytes, sha256 b640e840b19d3786\n"
            "Services:\n"
            "  + Added  WIN32_OWN_PROCESS, AUTO_START, \"C:\\added.exe\", STOPPED (exit code 1077)\n"
            "  ~ Gateway  state STOPPED (exit code 1077) -> RUNNING (pid N)\n"
            "  - Retired  WIN32_OWN_PROCESS, DEMAND_START, \"C:\\Gateway\\gateway.exe\", STOPPED (exit code 1077)\n"
            "Differences: 4 registry keys, 13 values, 5 files, 3 services.\n");
}

TEST_F(MachineSnapshot, JsonNamesEachChangeWithBothSides) {
  ASSERT_EQ(Snapshot({"create", "before"}).exitCode, 0);
  machine.RegAdd("SOFTWARE\\Example", "Changed", "REG_DWORD", "2");
  ASSERT_EQ(machine.Admin({"attrib", "+s", "C:\\Data\\kept.txt"}).exitCode, 0);
  auto diff = machine.Admin({"diff", "before", "--json"});
  EXPECT_EQ(diff.exitCode, 1) << diff.err;
  EXPECT_EQ(diff.out,
            "{\n"
            "  \"format\": \"zentris-machine-diff\",\n"
            "  \"version\": 1,\n"
            "  \"from\": \"snapshot before\",\n"
            "  \"to\": \"" + machine.Machine().Root() + "\",\n"
            "  \"empty\": false,\n"
            "  \"registry\": {\n"
            "    \"keys\": [],\n"
            "    \"values\": [\n"
            "      {\"change\": \"changed\", \"key\": \"SOFTWARE\\\\Example\", \"name\": \"Changed\", "
            "\"from\": {\"type\": \"REG_DWORD\", \"data\": \"0x1\", \"bytes\": \"01000000\"}, "
            "\"to\": {\"type\": \"REG_DWORD\", \"data\": \"0x2\", \"bytes\": \"02000000\"}}\n"
            "    ]\n"
            "  },\n"
            "  \"files\": [\n"
            "    {\"change\": \"changed\", \"path\": \"C:\\\\Data\\\\kept.txt\", "
            "\"from\": {\"kind\": \"file\", \"size\": 5, \"sha256\": "
            "\"78051faade059d70866df6a3fb83ef348721fd74a87e93ef95c493f87d0d236b\", \"attributes\": \"\"}, "
            "\"to\": {\"kind\": \"file\", \"size\": 5, \"sha256\": "
            "\"78051faade059d70866df6a3fb83ef348721fd74a87e93ef95c493f87d0d236b\", \"attributes\": \"S\"}}\n"
            "  ],\n"
            "  \"services\": []\n"
            "}\n");
}

TEST_F(MachineSnapshot, RestoreGivesBackTheMachineOfTheSnapshot) {
  ASSERT_EQ(machine.Admin({"attrib", "+r", "C:\\Data\\removed.txt"}).exitCode, 0);
  ASSERT_EQ(Snapshot({"create", "before"}).exitCode, 0);
  ChangeEverything();
  auto refused = Snapshot({"restore", "before"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err,
            "zentris-machine snapshot: the service Gateway is running on the machine: stop it first "
            "(zentris-machine sc stop Gateway)\n");
  ASSERT_EQ(machine.Admin({"sc", "stop", "Gateway"}).exitCode, 0);
  ASSERT_TRUE(machine.AwaitServiceState("Gateway", "STOPPED", 5));

  auto restored = Snapshot({"restore", "before"});
  ASSERT_EQ(restored.exitCode, 0) << restored.err;
  EXPECT_EQ(restored.out, "The machine " + machine.Machine().Root() + " is restored from snapshot before.\n");
  auto diff = machine.Admin({"diff", "before"});
  EXPECT_EQ(diff.exitCode, 0) << diff.out;
  EXPECT_EQ(diff.out, "No differences.\n");
  // What a user looks at: the values, the files with their attributes, the services.
  EXPECT_EQ(machine.RegValue("SOFTWARE\\Example", "Changed")->data, "0x1");
  EXPECT_EQ(machine.RegValue("SOFTWARE\\Example\\Old", "Gone")->data, "soon");
  EXPECT_FALSE(machine.KeyExists("SOFTWARE\\Example\\New"));
  EXPECT_EQ(machine.ReadFile("C:\\Data\\changed.txt"), "first\n");
  EXPECT_FALSE(machine.FileExists("C:\\Data\\New\\added.txt"));
  EXPECT_EQ(machine.ServiceState("Retired"), "STOPPED");
  EXPECT_EQ(machine.ServiceState("Added"), "");
  // The snapshot stays for another restore.
  EXPECT_EQ(Snapshot({"list"}).out.rfind("before  ", 0), 0u);
}

TEST_F(MachineSnapshot, ARunningServiceIsRecordedAndRestoredStopped) {
  ASSERT_EQ(machine.Admin({"sc", "start", "Gateway"}).exitCode, 0);
  ASSERT_TRUE(machine.AwaitServiceState("Gateway", "RUNNING", 5));
  auto created = Snapshot({"create", "running"});
  ASSERT_EQ(created.exitCode, 0) << created.err;
  EXPECT_NE(created.out.find("The service Gateway is running: a restore of this snapshot brings it back stopped "
                             "(its process is not copied).\n"),
            std::string::npos)
      << created.out;
  // The snapshot records the moment: while the service goes on, nothing differs.
  EXPECT_EQ(machine.Admin({"diff", "running"}).out, "No differences.\n");
  EXPECT_NE(Snapshot({"list"}).out.find("running: Gateway"), std::string::npos);

  ASSERT_EQ(machine.Admin({"sc", "stop", "Gateway"}).exitCode, 0);
  ASSERT_TRUE(machine.AwaitServiceState("Gateway", "STOPPED", 5));
  auto restored = Snapshot({"restore", "running"});
  ASSERT_EQ(restored.exitCode, 0) << restored.err;
  EXPECT_NE(restored.out.find("The service Gateway was running when the snapshot was taken; it is restored as "
                              "stopped.\n"),
            std::string::npos)
      << restored.out;
  EXPECT_EQ(machine.ServiceState("Gateway"), "STOPPED");
  auto query = machine.Admin({"sc", "queryex", "Gateway"});
  EXPECT_NE(query.out.find("WIN32_EXIT_CODE    : 0  (0x0)"), std::string::npos) << query.out;
  EXPECT_NE(query.out.find("PID                : 0\n"), std::string::npos) << query.out;
  // And it starts again as usual.
  EXPECT_EQ(machine.Admin({"sc", "start", "Gateway"}).exitCode, 0);
  EXPECT_TRUE(machine.AwaitServiceState("Gateway", "RUNNING", 5));
}

TEST_F(MachineSnapshot, ADriveOutsideTheRootIsCopiedAndRestoredWhereItIsMapped) {
  TempDirectory outside;
  ASSERT_EQ(machine.Admin({"drive", "add", "D:", "fixed", outside.Path()}).exitCode, 0);
  TempMachine::WriteFile(outside.Path() + "/setup.ini", "first\n");
  ASSERT_EQ(Snapshot({"create", "before"}).exitCode, 0);
  TempMachine::WriteFile(outside.Path() + "/setup.ini", "second version\n");
  TempMachine::WriteFile(outside.Path() + "/new.ini", "kept\n");
  EXPECT_EQ(machine.Admin({"diff", "before"}).out,
            "Files:\n"
            "  + D:\\new.ini  5 bytes, sha256 78051faade059d70\n"
            "  ~ D:\\setup.ini  size 6 -> 15, sha256 b640e840b19d3786 -> 66ed1142ab3b2f1c\n"
            "Differences: 0 registry keys, 0 values, 2 files, 0 services.\n");

  // A record that names a folder the machine does not map is not followed.
  TempDirectory elsewhere;
  TempMachine::WriteFile(elsewhere.Path() + "/keep.txt", "kept\n");
  const std::string info = machine.Machine().Root() + "/snapshots/before/snapshot.info";
  std::string record = TempMachine::ReadFile(info);
  std::string redirected = record;
  redirected.replace(redirected.find(outside.Path()), outside.Path().size(), elsewhere.Path());
  TempMachine::WriteFile(info, redirected);
  auto refused = Snapshot({"restore", "before"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err, "zentris-machine snapshot: the snapshot before maps drive D: to " + elsewhere.Path() +
                             ", outside the machine, which the machine no longer maps\n");
  EXPECT_EQ(TempMachine::ReadFile(elsewhere.Path() + "/keep.txt"), "kept\n");

  TempMachine::WriteFile(info, record);
  ASSERT_EQ(Snapshot({"restore", "before"}).exitCode, 0);
  EXPECT_EQ(TempMachine::ReadFile(outside.Path() + "/setup.ini"), "first\n");
  EXPECT_FALSE(std::filesystem::exists(outside.Path() + "/new.ini"));
  EXPECT_EQ(machine.Admin({"diff", "before"}).out, "No differences.\n");
}

// A snapshot.info edited to name a folder that is not a drive of the machine
// now is refused as damaged before anything changes.
TEST_F(MachineSnapshot, ARecordThatNamesNoDriveOfTheMachineIsRefusedBeforeAnyChange) {
  ASSERT_EQ(Snapshot({"create", "before"}).exitCode, 0);
  ASSERT_EQ(Snapshot({"create", "other"}).exitCode, 0);
  machine.WriteFile("C:\\Data\\changed.txt", "second\n");
  const std::string root = machine.Machine().Root();
  const std::string info = root + "/snapshots/before/snapshot.info";
  const std::string record = TempMachine::ReadFile(info);
  ASSERT_NE(record.find("drive=C,drives/c\n"), std::string::npos) << record;
  auto unchanged = [&] {
    EXPECT_EQ(machine.ReadFile("C:\\Data\\changed.txt"), "second\n");
    EXPECT_TRUE(std::filesystem::exists(root + "/system.db"));
    EXPECT_TRUE(std::filesystem::exists(root + "/snapshots/other/snapshot.info"));
    EXPECT_TRUE(std::filesystem::exists(root + "/machine.conf"));
  };
  const struct {
    std::string drives;  // the drive= lines in place of drive=C,drives/c
    std::string why;
  } cases[] = {
      {"drive=C,.", "it maps drive C: to " + root + "/., which is the machine's root"},
      {"drive=C," + root, "it maps drive C: to " + root + ", which is the machine's root"},
      {"drive=C,snapshots", "it maps drive C: to " + root + "/snapshots, which is the machine's own snapshots"},
      {"drive=C,snapshots/other",
       "it maps drive C: to " + root + "/snapshots/other, which lies in the machine's own snapshots"},
      {"drive=C,drives", "it maps drive C: to " + root + "/drives, which is the machine's own drives"},
      {"drive=C,system.db", "it maps drive C: to " + root + "/system.db, which is the machine's own system.db"},
      {"drive=C,machine.conf",
       "it maps drive C: to " + root + "/machine.conf, which is the machine's own machine.conf"},
      {"drive=C,drives/c/../..", "it maps drive C: to " + root + "/drives/c/../.., which is the machine's root"},
      {"drive=C,..", "it maps drive C: to " + root + "/.., which holds the machine's root"},
      {"drive=C,/", "it maps drive C: to /, which holds the machine's root"},
      {"drive=C,drives/d", "it maps drive C: to " + root + "/drives/d, which the machine does not map"},
      {"drive=C,drives/c\ndrive=c,drives/c", "it records drive C: twice"},
  };
  for (const auto& c : cases) {
    std::string hostile = record;
    hostile.replace(hostile.find("drive=C,drives/c"), std::string("drive=C,drives/c").size(), c.drives);
    TempMachine::WriteFile(info, hostile);
    auto refused = Snapshot({"restore", "before"});
    EXPECT_EQ(refused.exitCode, 1) << c.drives;
    EXPECT_EQ(refused.err, "zentris-machine snapshot: the snapshot before is damaged: " + c.why + "\n") << c.drives;
    unchanged();
  }
  TempMachine::WriteFile(info, record);
  ASSERT_EQ(Snapshot({"restore", "before"}).exitCode, 0);
  EXPECT_EQ(machine.ReadFile("C:\\Data\\changed.txt"), "first\n");
}

// machine.conf cannot map a drive onto the root's own folders, so that a
// snapshot made and restored cannot delete itself.
TEST_F(MachineSnapshot, ADriveOnTheRootsOwnFoldersIsRefusedByMachineConf) {
  const std::string conf = machine.Machine().Root() + "/machine.conf";
  TempMachine::WriteFile(conf, TempMachine::ReadFile(conf) + "D=fixed,snapshots\n");
  auto refused = Snapshot({"create", "before"});
  EXPECT_EQ(refused.exitCode, 2) << refused.out << refused.err;
  EXPECT_NE(refused.err.find("drive D: maps " + machine.Machine().Root() +
                             "/snapshots, which is the machine's own snapshots"),
            std::string::npos)
      << refused.err;
  EXPECT_FALSE(std::filesystem::exists(machine.Machine().Root() + "/snapshots/before"));
}

// The same where snapshots/ is a link out of the root: a drive is not where
// it leads, nor in it, nor around it.
TEST_F(MachineSnapshot, ADriveOnWhereTheRootsOwnLinksLeadIsRefusedByMachineConf) {
  TempDirectory outside;
  const std::string kept = outside.Path() + "/kept";
  std::filesystem::create_directories(kept + "/inner");
  const std::string root = machine.Machine().Root();
  std::filesystem::create_symlink(kept, root + "/snapshots");
  const std::string conf = TempMachine::ReadFile(root + "/machine.conf");
  const struct {
    std::string folder, why;
  } cases[] = {
      {kept, "is the machine's own snapshots"},
      {kept + "/inner", "lies in the machine's own snapshots"},
      {outside.Path(), "holds the machine's own snapshots"},
  };
  for (const auto& c : cases) {
    TempMachine::WriteFile(root + "/machine.conf", conf + "D=fixed," + c.folder + "\n");
    auto refused = Snapshot({"create", "before"});
    EXPECT_EQ(refused.exitCode, 2) << c.folder;
    EXPECT_NE(refused.err.find("drive D: maps " + c.folder + ", which " + c.why), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(kept + "/before"));
  }
  TempMachine::WriteFile(root + "/machine.conf", conf);
  ASSERT_EQ(Snapshot({"create", "before"}).exitCode, 0);
  EXPECT_TRUE(std::filesystem::exists(kept + "/before/snapshot.info"));
}

// drives/ may live elsewhere, behind a link: its folders are drives still.
TEST_F(MachineSnapshot, DrivesBehindALinkAreDrives) {
  TempDirectory elsewhere;
  const std::string root = machine.Machine().Root();
  std::filesystem::rename(root + "/drives", elsewhere.Path() + "/drives");
  std::filesystem::create_symlink(elsewhere.Path() + "/drives", root + "/drives");
  ASSERT_EQ(Snapshot({"create", "before"}).exitCode, 0);
  machine.WriteFile("C:\\Data\\changed.txt", "second\n");
  ASSERT_EQ(Snapshot({"restore", "before"}).exitCode, 0);
  EXPECT_EQ(machine.ReadFile("C:\\Data\\changed.txt"), "first\n");
  const std::string conf = TempMachine::ReadFile(root + "/machine.conf");
  TempMachine::WriteFile(root + "/machine.conf", conf + "D=fixed," + elsewhere.Path() + "/drives\n");
  auto refused = Snapshot({"create", "after"});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.err.find("drive D: maps " + elsewhere.Path() + "/drives, which is the machine's own drives"),
            std::string::npos)
      << refused.err;
}

// The machine.conf a snapshot brings back must load and map the drives its
// record names: else the restore is refused before anything changes, rather
// than leaving a machine that no command can use or whose drives are mixed.
TEST_F(MachineSnapshot, AnOriginalConfThatCannotServeTheRestoreIsRefusedBeforeAnyChange) {
  ASSERT_EQ(Snapshot({"create", "before"}).exitCode, 0);
  machine.WriteFile("C:\\Data\\changed.txt", "second\n");
  const std::string root = machine.Machine().Root();
  const std::string original = root + "/snapshots/before/original.conf";
  const std::string conf = TempMachine::ReadFile(original);
  ASSERT_NE(conf.find("C=fixed,drives/c\n"), std::string::npos) << conf;
  const std::string machineConf = TempMachine::ReadFile(root + "/machine.conf");
  const auto line = [&](std::ptrdiff_t after) {
    return "line " + std::to_string(1 + after + std::count(conf.begin(), conf.begin() + conf.find("C=fixed"), '\n'));
  };
  const struct {
    std::string drives;  // in place of C=fixed,drives/c
    std::string why;
  } cases[] = {
      {"C=fixed,drives/c\nD=fixed,snapshots", "its original.conf cannot be used (" + line(1) + ": drive D: maps " +
                                                  root + "/snapshots, which is the machine's own snapshots)"},
      {"no such line", "its original.conf cannot be used (" + line(0) + ": expected NAME=VALUE)"},
      {"C=fixed,drives/e", "its original.conf does not map drive C: where its snapshot.info has it"},
      {"D=fixed,drives/c", "its original.conf does not map drive C: where its snapshot.info has it"},
      {"C=fixed,drives/c\nD=fixed,drives/d", "its original.conf maps drives that its snapshot.info does not record"},
  };
  for (const auto& c : cases) {
    std::string hostile = conf;
    hostile.replace(hostile.find("C=fixed,drives/c"), std::string("C=fixed,drives/c").size(), c.drives);
    TempMachine::WriteFile(original, hostile);
    auto refused = Snapshot({"restore", "before"});
    EXPECT_EQ(refused.exitCode, 1) << c.drives;
    EXPECT_EQ(refused.err, "zentris-machine snapshot: the snapshot before is damaged: " + c.why + "\n") << c.drives;
    EXPECT_EQ(TempMachine::ReadFile(root + "/machine.conf"), machineConf) << c.drives;
    EXPECT_EQ(machine.ReadFile("C:\\Data\\changed.txt"), "second\n") << c.drives;
  }
  TempMachine::WriteFile(original, conf);
  ASSERT_EQ(Snapshot({"restore", "before"}).exitCode, 0);
  EXPECT_EQ(machine.ReadFile("C:\\Data\\changed.txt"), "first\n");
}

// A restore killed during its switch leaves a record that the next command
// follows. One edited to name a folder that is no drive of the machine (or
// one of the machine's own) is refused as damaged: nothing is emptied.
TEST_F(MachineSnapshot, AnInterruptedRestoresRecordThatNamesNoDriveIsNotFollowed) {
  ASSERT_EQ(Snapshot({"create", "before"}).exitCode, 0);
  const std::string root = machine.Machine().Root();
  TempDirectory outside;
  TempMachine::WriteFile(outside.Path() + "/keep.txt", "kept\n");
  // A staging folder as a killed restore leaves it once its switch began.
  const std::string staging = root + "/.restore.before.abc123";
  std::filesystem::create_directories(staging + "/drives/c");
  std::filesystem::create_directories(staging + "/old");
  std::filesystem::copy_file(root + "/snapshots/before/system.db", staging + "/system.db");
  std::filesystem::copy_file(root + "/machine.conf", staging + "/machine.conf");
  const struct {
    std::string host;
    std::string why;
  } cases[] = {
      {outside.Path(), outside.Path() + ", which the machine does not map"},
      {root + "/snapshots", root + "/snapshots, which is the machine's own snapshots"},
      {root, root + ", which is the machine's root"},
  };
  for (const auto& c : cases) {
    for (const char* how : {"copy", "swap"}) {
      TempMachine::WriteFile(staging + "/switch",
                             std::string("snapshot=before\ndrive=C,") + how + ",0,0," + c.host + "\n");
      auto refused = machine.Admin({"reg", "query", "HKLM\\SOFTWARE\\Example"});
      EXPECT_EQ(refused.exitCode, 2) << c.host << " " << how;
      EXPECT_EQ(refused.err, "zentris-machine: cannot use the machine " + root + ": the record " + staging +
                                 "/switch of a restore is damaged: it switches drive C: at " + c.why + "\n")
          << how;
      EXPECT_EQ(TempMachine::ReadFile(outside.Path() + "/keep.txt"), "kept\n");
      EXPECT_TRUE(std::filesystem::exists(root + "/snapshots/before/snapshot.info"));
      EXPECT_EQ(machine.ReadFile("C:\\Data\\kept.txt"), "kept\n");
    }
  }
  // The record of the drive the machine maps is followed.
  TempMachine::WriteFile(staging + "/switch", "snapshot=before\ndrive=C,copy,0,0," + root + "/drives/c\n");
  auto finished = machine.Admin({"reg", "query", "HKLM\\SOFTWARE\\Example"});
  EXPECT_EQ(finished.exitCode, 0) << finished.err;
  EXPECT_EQ(finished.err, "zentris-machine: completed an interrupted restore of snapshot before\n");
  EXPECT_FALSE(std::filesystem::exists(staging));
}

// A snapshot is made under a hidden name; what a create killed half way
// leaves there (as big as the machine) goes with the next create.
TEST_F(MachineSnapshot, WhatAKilledCreateLeftGoesWithTheNextCreate) {
  const std::string snapshots = machine.Machine().Root() + "/snapshots";
  const std::string left = snapshots + "/.before.Ab12Cd";
  TempMachine::WriteFile(left + "/machine/drives/c/Data/kept.txt", "kept\n");
  TempMachine::WriteFile(snapshots + "/.notes", "someone's own\n");  // no snapshot's hidden folder
  EXPECT_EQ(Snapshot({"list"}).out, "No snapshots of the machine " + machine.Machine().Root() + ".\n");
  ASSERT_EQ(Snapshot({"create", "before"}).exitCode, 0);
  EXPECT_FALSE(std::filesystem::exists(left));
  EXPECT_EQ(TempMachine::ReadFile(snapshots + "/.notes"), "someone's own\n");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(snapshots)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".notes", "before"}));
}

// A snapshot whose record is damaged or gone (as a delete killed half way
// once left it) is deleted all the same, and its name can be used again.
TEST_F(MachineSnapshot, ADamagedSnapshotIsDeletedAndItsNameFreed) {
  const std::string snapshots = machine.Machine().Root() + "/snapshots";
  for (const char* record : {"", "drive=C\n"}) {  // gone; damaged
    SCOPED_TRACE(record);
    ASSERT_EQ(Snapshot({"create", "half"}).exitCode, 0);
    if (*record) {
      TempMachine::WriteFile(snapshots + "/half/snapshot.info", record);
    } else {
      std::filesystem::remove(snapshots + "/half/snapshot.info");
    }
    EXPECT_EQ(Snapshot({"list"}).out, "No snapshots of the machine " + machine.Machine().Root() + ".\n");
    auto deleted = Snapshot({"delete", "half"});
    EXPECT_EQ(deleted.exitCode, 0) << deleted.err;
    EXPECT_EQ(deleted.out, "Snapshot half deleted.\n");
    EXPECT_TRUE(std::filesystem::is_empty(snapshots));
  }
  ASSERT_EQ(Snapshot({"create", "half"}).exitCode, 0);
}

TEST_F(MachineSnapshot, SymbolicLinksAreKeptAsLinksAndComparedByTarget) {
  TempDirectory outside;
  TempMachine::WriteFile(outside.Path() + "/first.txt", "first\n");
  TempMachine::WriteFile(outside.Path() + "/second.txt", "second\n");
  const std::string link = machine.Host("C:\\flink.txt");
  std::filesystem::create_symlink(outside.Path() + "/first.txt", link);
  ASSERT_EQ(Snapshot({"create", "before"}).exitCode, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(machine.Machine().Root() + "/snapshots/before/drives/c/flink.txt"));

  std::filesystem::remove(link);
  std::filesystem::create_symlink(outside.Path() + "/second.txt", link);
  EXPECT_EQ(machine.Admin({"diff", "before"}).out,
            "Files:\n"
            "  ~ C:\\flink.txt  link to " +
                outside.Path() + "/first.txt -> link to " + outside.Path() +
                "/second.txt\n"
                "Differences: 0 registry keys, 0 values, 1 file, 0 services.\n");
  auto json = machine.Admin({"diff", "before", "--json"});
  EXPECT_NE(json.out.find("{\"kind\": \"link\", \"target\": \"" + outside.Path() + "/second.txt\"}"), std::string::npos)
      << json.out;

  ASSERT_EQ(Snapshot({"restore", "before"}).exitCode, 0);
  EXPECT_EQ(std::filesystem::read_symlink(link).string(), outside.Path() + "/first.txt");
  EXPECT_EQ(TempMachine::ReadFile(outside.Path() + "/second.txt"), "second\n");  // behind the link: not the machine's
  EXPECT_EQ(machine.Admin({"diff", "before"}).out, "No differences.\n");
}

TEST_F(MachineSnapshot, NoSnapshotRestoreOrPreviewBesideASetupRun) {
  ASSERT_EQ(Snapshot({"create", "before"}).exitCode, 0);
  // This process holds the machine's setup run mutex, as a run does.
  const platform::UniqueObjectHandle run(platform::CreateMutex(false, setup::kSetupRunMutexName));
  ASSERT_TRUE(run);
  ASSERT_EQ(platform::WaitForSingleObject(run.Get(), 0), platform::kWaitObject0);
  const std::string busy = "a setup run is in progress on the machine; try again once it has finished\n";
  for (const char* verb : {"create", "restore"}) {
    auto refused = Snapshot({verb, std::string(verb) == "create" ? "during" : "before"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "zentris-machine snapshot: " + busy);
  }
  auto preview = RunProgram({"zentris-setup", "--machine", machine.Machine().Root(), "--preview", "install",
                             BinPath("probe_setup.so")});
  EXPECT_EQ(preview.exitCode, 2);
  EXPECT_EQ(preview.err, "zentris-setup: cannot preview: " + busy);
  EXPECT_EQ(preview.out, "");
  // Reading is no change: a diff goes ahead.
  EXPECT_EQ(machine.Admin({"diff", "before"}).exitCode, 0);

  ASSERT_TRUE(platform::ReleaseMutex(run.Get()));
  EXPECT_EQ(Snapshot({"create", "during"}).exitCode, 0);
  EXPECT_EQ(Snapshot({"restore", "before"}).exitCode, 0);
}

TEST_F(MachineSnapshot, NamesArePlainWordsAndNeverPaths) {
  const std::string root = machine.Machine().Root();
  // "--" keeps a name that starts with "-" a name, not an option.
  const std::string names[] = {"../escape", "a/b", ".hidden", "-dash", "", "with space", std::string(65, 'x')};
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    for (const char* verb : {"create", "restore", "delete"}) {
      auto run = Snapshot({verb, "--", name});
      EXPECT_EQ(run.exitCode, 2);
      EXPECT_EQ(run.err, "zentris-machine snapshot: '" + name +
                             "' is no snapshot name: use 1 to 64 letters, digits, '.', '_' or '-', starting with a "
                             "letter or a digit\n");
    }
    EXPECT_EQ(machine.Admin({"diff", name}).exitCode, 2);
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(root).parent_path() / "escape"));
  EXPECT_FALSE(std::filesystem::exists(root + "/snapshots"));
  EXPECT_EQ(Snapshot({"create", "v1.0_final-2"}).exitCode, 0);
}

TEST_F(MachineSnapshot, MissingSnapshotsAndDuplicatesAreRefused) {
  ASSERT_EQ(Snapshot({"create", "one"}).exitCode, 0);
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string err;
  };
  const std::string root = machine.Machine().Root();
  const Case cases[] = {
      {{"snapshot", "create", "one"}, 1, "zentris-machine snapshot: a snapshot one exists already (delete it first)\n"},
      {{"snapshot", "restore", "two"}, 1, "zentris-machine snapshot: there is no snapshot two of the machine " + root + "\n"},
      {{"snapshot", "delete", "two"}, 1, "zentris-machine snapshot: there is no snapshot two of the machine " + root + "\n"},
      {{"diff", "two"}, 2, "zentris-machine diff: there is no snapshot two of the machine " + root + "\n"},
      {{"diff", "--machine-dir", root + "/drives"}, 2,
       "zentris-machine diff: " + root + "/drives is no machine (it has no machine.conf)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    auto run = machine.Admin(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.err, c.err);
  }
  const std::vector<std::string> usages[] = {
      {"snapshot"}, {"snapshot", "create"}, {"snapshot", "list", "x"}, {"snapshot", "take", "x"},
      {"diff"},     {"diff", "one", "--machine-dir", root}, {"diff", "--machine-dir"}, {"diff", "one", "--xml"}};
  for (const auto& usage : usages) {
    EXPECT_EQ(machine.Admin(usage).exitCode, 2) << usage.back();
  }
  EXPECT_EQ(Snapshot({"delete", "one"}).out, "Snapshot one deleted.\n");
  EXPECT_EQ(Snapshot({"list"}).out, "No snapshots of the machine " + root + ".\n");
}

TEST(MachineDiff, AnotherMachineIsComparedByWindowsPathsWhereverItsDrivesLie) {
  ConnectorMachine other;  // selected last, so `machine` below is the current one
  other.WriteFile("C:\\same.txt", "kept\n");
  ConnectorMachine machine;
  machine.WriteFile("C:\\same.txt", "kept\n");
  // A drive of the other machine on a host folder outside its root.
  TempDirectory outside;
  auto added = other.Admin({"drive", "add", "D:", "fixed", outside.Path()});
  ASSERT_EQ(added.exitCode, 0) << added.err;
  TempMachine::WriteFile(outside.Path() + "/only-there.txt", "kept\n");
  for (const ConnectorMachine* m : {&machine, &other}) ASSERT_EQ(m->Admin({"reg", "query", "HKLM"}).exitCode, 0);
  auto diff = machine.Admin({"diff", "--machine-dir", other.Machine().Root()});
  EXPECT_EQ(diff.exitCode, 1) << diff.err;
  EXPECT_EQ(diff.out,
            "Files:\n"
            "  - D:\\only-there.txt  5 bytes, sha256 78051faade059d70\n"
            "Differences: 0 registry keys, 0 values, 1 file, 0 services.\n");
}

}  // namespace
}  // namespace zentris::test
