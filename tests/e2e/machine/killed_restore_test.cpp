// Restores of a machine with two drives killed (SIGKILL) at random moments,
// each followed by another command of the machine: after that command the
// registry, C: and D: are all of one snapshot or all of the other, and no
// staging folder is left. The two snapshots differ in a registry value and
// in files of both drives. Each run prints its seed; ZENTRIS_KILL_SEED=N
// replays the kills of seed N (each at the same fraction of a restore's time).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <thread>

#include "support/connector_machine.h"
#include "support/kill_seed.h"

namespace zentris::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kKey[] = "SOFTWARE\\Restored";
const std::string kSnapshots[] = {"first", "second"};

dev_t DeviceOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_dev : 0;
}

// D: lies outside the root on another file system where there is one, so
// that it is switched by copying while C: is switched by a rename.
std::string OtherFileSystemFolder(const std::string& root) {
  if (access("/dev/shm", W_OK) != 0 || DeviceOf("/dev/shm") == DeviceOf(root)) return {};
  char pattern[] = "/dev/shm/zentris-restore-XXXXXX";
  return mkdtemp(pattern) ? pattern : "";
}

std::vector<std::string> StagingLeftovers(const std::string& root) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".restore.")) found.push_back(name);
  }
  return found;
}

class KilledRestore : public ::testing::Test {
 protected:
  void SetUp() override {
    outside = OtherFileSystemFolder(machine.Machine().Root());
    driveD = outside.empty() ? machine.Machine().Root() + "/drives/d" : outside;
    std::filesystem::create_directories(driveD);
    ASSERT_EQ(machine.Admin({"drive", "add", "D:", "fixed", driveD}).exitCode, 0);
    for (const auto& name : kSnapshots) {
      machine.RegAdd(kKey, "Snapshot", "REG_SZ", name);
      machine.WriteFile("C:\\which.txt", name);
      TempMachine::WriteFile(driveD + "/which.txt", name);
      machine.WriteFile("C:\\only\\" + name + ".txt", name);
      std::filesystem::create_directories(driveD + "/only");
      TempMachine::WriteFile(driveD + "/only/" + name + ".txt", std::string(4096, name[0]));
      auto made = machine.Admin({"snapshot", "create", name});
      ASSERT_EQ(made.exitCode, 0) << made.err;
      std::filesystem::remove_all(machine.Machine().Root() + "/drives/c/only");
      std::filesystem::remove_all(driveD + "/only");
    }
  }
  void TearDown() override {
    if (!outside.empty()) std::filesystem::remove_all(outside);
  }

  // The snapshot the machine is, all of it, by the value that `reg query`
  // printed; nothing when its parts differ.
  std::optional<std::string> WholeSnapshot(const std::string& query) const {
    const std::string type = "REG_SZ    ";
    const std::size_t at = query.find(type);
    if (at == std::string::npos) return std::nullopt;
    const std::string value = query.substr(at + type.size(), query.find_first_of("\r\n", at) - at - type.size());
    auto diff = machine.Admin({"diff", value});
    if (diff.exitCode != 0) {
      ADD_FAILURE() << "the registry is of snapshot " << value << ", the drives differ:\n" << diff.out << diff.err;
      return std::nullopt;
    }
    return value;
  }
  ProgramResult Query() const {
    return machine.Admin({"reg", "query", std::string("HKLM\\") + kKey, "/v", "Snapshot"});
  }

  ConnectorMachine machine;
  std::string outside;
  std::string driveD;
};

TEST_F(KilledRestore, TheNextCommandLeavesOneWholeSnapshot) {
  constexpr int kWantedKills = 45;
  const std::string root = machine.Machine().Root();
  // The kills spread over the time of the quickest of three restores, or of
  // a quicker one seen since.
  auto fullRun = Clock::duration::max();
  for (const auto& name : {"second", "first", "second"}) {
    auto start = Clock::now();
    ASSERT_EQ(machine.Admin({"snapshot", "restore", name}).exitCode, 0);
    fullRun = std::min(fullRun, Clock::now() - start);
  }
  ASSERT_EQ(WholeSnapshot(Query().out), "second");

  const auto seed = KillSeed();
  ASSERT_TRUE(seed) << "ZENTRIS_KILL_SEED must be a number";
  std::cout << "seed " << *seed << " (ZENTRIS_KILL_SEED=" << *seed << " replays it)" << std::endl;
  SCOPED_TRACE("seed " + std::to_string(*seed));
  std::mt19937 random(*seed);
  int kills = 0, completed = 0, rolledBack = 0;
  std::string current = "second";
  for (int round = 1; kills < kWantedKills && round <= 3 * kWantedKills; ++round) {
    const std::string& target = kSnapshots[(round + 1) % 2];
    const auto permille = std::uniform_int_distribution<long long>(0, 1000)(random);
    const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(fullRun).count() * permille / 1000;
    StartedProgram restore({BinPath("zentris-machine"), "--machine", root, "snapshot", "restore", target});
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    const ProgramResult killed = restore.Kill();
    kills += killed.exitCode == 128 + SIGKILL;
    // A restore that ended before its kill took at most that long: restores
    // get quicker when the machine's other load ends, and the kills follow.
    if (killed.exitCode == 0) fullRun = std::min<Clock::duration>(fullRun, std::chrono::microseconds(delay));

    // The next command finishes what the kill left, and says so.
    auto next = Query();
    ASSERT_EQ(next.exitCode, 0) << "round " << round << ", " << delay << " us: " << next.err;
    const bool completedNow =
        next.err.find("completed an interrupted restore of snapshot " + target) != std::string::npos;
    const bool rolledBackNow =
        next.err.find("rolled back an interrupted restore of snapshot " + target) != std::string::npos;
    completed += completedNow;
    rolledBack += rolledBackNow;
    EXPECT_EQ(StagingLeftovers(root), std::vector<std::string>{}) << "round " << round;
    auto whole = WholeSnapshot(next.out);
    ASSERT_TRUE(whole) << "round " << round << ", killed " << delay << " us into the restore";
    // A restore that ended, or that the next command completed, is in; one
    // rolled back left the machine as it was.
    if (killed.exitCode == 0 || completedNow) {
      EXPECT_EQ(*whole, target) << "round " << round;
    }
    if (rolledBackNow) {
      EXPECT_EQ(*whole, current) << "round " << round;
    }
    current = *whole;
  }
  std::cout << kills << " kills of a restore: " << completed << " completed by the next command, " << rolledBack
            << " rolled back by it, the rest before or after the restore's changes\n";
  EXPECT_GE(kills, kWantedKills);
  EXPECT_GT(completed + rolledBack, 0) << "no kill landed inside a restore";
}

}  // namespace
}  // namespace zentris::test
