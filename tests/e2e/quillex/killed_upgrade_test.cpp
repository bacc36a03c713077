// Upgrades of the Lotus Notes connector killed (SIGKILL) at random moments:
// every installed file is still its old or its new version, never a torn
// one, and the upgrade run again completes. The upgrades alternate between
// two releases whose program, DLL and template are megabytes each. Each run
// prints its seed; ZENTRIS_KILL_SEED=N replays the kills of seed N (each at
// the same fraction of a plain upgrade's time).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <thread>

#include "support/kill_seed.h"
#include "support/notes_server.h"

extern char** environ;

namespace zentris::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kPadding = 3 << 20;              // per padded file

const std::string kPackage = "C:\\Transfer\\quillex.pkg";
const std::string kProgram = std::string(kNotesDirectory) + "\\nzentris.exe";
const std::string kGatewayDll = std::string(kNotesDirectory) + "\\gwnotes.dll";

// What each installed file holds, by Windows path.
using Contents = std::map<std::string, std::string>;

Contents Installed(const NotesServer& server) {
  Contents contents;
  for (const auto& file : QuillexFiles()) contents[file.path] = server.ReadFile(file.path);
  return contents;
}

// The temporary files of the copy anywhere on the machine's drives.
std::vector<std::string> TemporaryFiles(const NotesServer& server) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(server.Machine().Root() + "/drives")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("~zs", 0) == 0) found.push_back(entry.path().string());
  }
  return found;
}

// A shared file's SharedDLLs count against its lines in the archive log: the
// first install starts the count at 2 with one line, and each later run that
// raises it writes one more line.
void ExpectCountsMatchTheArchiveLog(const NotesServer& server) {
  const auto log = Lines(server.ReadFile(std::string(kSharedDirectory) + "\\quillex.arclog"));
  for (const auto& file : QuillexFiles()) {
    const std::string line = std::string(file.section) + " S \"" + file.path + "\"";
    const auto lines = std::count(log.begin(), log.end(), line);
    if (lines == 0) continue;
    auto count = server.RegValue("Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs", file.path);
    ASSERT_TRUE(count.has_value()) << file.path;
    EXPECT_EQ(std::stol(count->data, nullptr, 16), lines + 1) << file.path;
  }
}

// Starts the setup host on an upgrade, its output discarded.
pid_t StartUpgrade(const NotesServer& server) {
  std::vector<std::string> args = {BinPath("zentris-setup"), "--machine", server.Machine().Root(), "upgrade",
                                   BinPath("quillex_setup.so")};
  for (const auto& line : NotesServer::UpgradeParameters()) args.push_back(line);
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// The two releases that the upgrades alternate between: their packages and
// the gateway program each installs.
struct Release {
  std::string package;  // host copy of the package
  std::string program;  // nzentris.exe as packed
  std::string gatewayVersion;
};

Release BuildRelease(NotesServer& server, int number) {
  server.BuildQuillexPackage({.gatewayDll = 10 + number, .padding = kPadding}, "release " + std::to_string(number));
  Release release{server.Scratch() + "/release" + std::to_string(number) + ".pkg",
                  TempMachine::ReadFile(server.Scratch() + "/nzentris.exe"), "2.50.0." + std::to_string(10 + number)};
  std::filesystem::copy_file(server.Host(kPackage), release.package, std::filesystem::copy_options::overwrite_existing);
  return release;
}

// Kills upgrades until `wantedKills` have landed (at least five in six must
// land within three rounds per wanted kill). Rounds rather than a time limit
// bound the loop, so that a machine busy with other work slows it without
// failing it.
void KillUpgrades(int wantedKills) {
  NotesServer server;
  const Release releases[2] = {BuildRelease(server, 1), BuildRelease(server, 2)};
  std::filesystem::copy_file(releases[0].package, server.Host(kPackage), std::filesystem::copy_options::overwrite_existing);
  auto start = Clock::now();
  ASSERT_EQ(server.Install().exitCode, 0);
  auto fullRun = Clock::now() - start;
  // The service stays disabled, so that an upgrade's time goes to its copy
  // rather than to waiting for the service (which it tries to start, fails
  // to, and reports, as it would for any service that does not start).
  server.RegAdd("SYSTEM\\CurrentControlSet\\Services\\KELDRIM.Quillex", "Start", "REG_DWORD", "4");
  Contents before = Installed(server);

  const auto seed = KillSeed();
  ASSERT_TRUE(seed) << "ZENTRIS_KILL_SEED must be a number, not '" << std::getenv("ZENTRIS_KILL_SEED") << "'";
  std::cout << "seed " << *seed << " (ZENTRIS_KILL_SEED=" << *seed << " replays it)" << std::endl;
  SCOPED_TRACE("seed " + std::to_string(*seed));
  std::mt19937 random(*seed);
  int kills = 0, torn = 0, midCopy = 0, finished = 0;
  std::size_t logStart = server.SetupLog().size();
  for (int round = 1; kills < wantedKills && round <= 3 * wantedKills; ++round) {
    const Release& release = releases[round % 2];
    std::filesystem::copy_file(release.package, server.Host(kPackage), std::filesystem::copy_options::overwrite_existing);
    // Drawn as a fraction of the run, so that a replay on a faster or
    // slower machine kills at the same stage of the upgrade.
    const auto permille = std::uniform_int_distribution<long long>(0, 1000)(random);
    const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(fullRun).count() * permille / 1000;
    pid_t pid = StartUpgrade(server);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    kills += killed;
    Contents afterKill = Installed(server);

    start = Clock::now();
    auto rerun = server.Upgrade();
    // The kills spread over a plain upgrade's time; a rerun that waited
    // for a service the kill left half started sets no longer measure.
    fullRun = std::min<Clock::duration>(fullRun, Clock::now() - start);
    ASSERT_EQ(rerun.exitCode, 0) << "after a kill " << delay << " us into round " << round << "\n"
                                 << rerun.out << rerun.err;
    // What the killed run left is gone, and its counts are lowered again.
    EXPECT_EQ(TemporaryFiles(server), std::vector<std::string>{}) << "round " << round;
    ExpectCountsMatchTheArchiveLog(server);
    finished += server.SetupLog().find("Finishing an unfinished setup run", logStart) != std::string::npos;
    logStart = server.SetupLog().size();
    Contents after = Installed(server);
    EXPECT_EQ(after.at(kProgram), release.program);
    // The newer gateway DLL, once in, stays: the older release keeps it.
    EXPECT_EQ(server.FileVersion(kGatewayDll), releases[1].gatewayVersion);

    int changed = 0;
    for (const auto& [path, bytes] : afterKill) {
      const bool oldOrNew = bytes == before.at(path) || bytes == after.at(path);
      EXPECT_TRUE(oldOrNew) << path << " holds " << bytes.size() << " bytes after a kill " << delay
                            << " us into round " << round;
      torn += !oldOrNew;
      changed += bytes != before.at(path);
    }
    midCopy += killed && changed > 0 && afterKill != after;  // some files new, some still old
    before = after;
  }
  std::cout << kills << " kills, " << midCopy << " of them between two members of the copy, " << torn << " torn files; "
            << finished << " reruns finished what a killed run left\n";
  EXPECT_GE(kills, wantedKills * 5 / 6) << "most upgrades ended before their kill";
  EXPECT_GT(finished, 0) << "no rerun found the record of a killed run";
}

TEST(KilledUpgrade, EveryFileIsItsOldOrNewVersionAndARerunCompletes) { KillUpgrades(24); }

// On a disk, where the copy waits for its flushes: fewer kills, to keep the
// suite's time.
TEST(KilledUpgrade, OnADiskEveryFileIsItsOldOrNewVersionAndARerunCompletes) {
  if (!OnDisk("/var/tmp")) GTEST_SKIP() << "/var/tmp is no disk here";
  ScopedTemporaryDirectory onDisk("/var/tmp");
  KillUpgrades(12);
}

}  // namespace
}  // namespace zentris::test
