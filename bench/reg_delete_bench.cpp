// reg delete of a key of 100,000 subkeys (one value each) beside reg import
// of the same key, as an operator runs them: the zentris-machine program.
//
//  - the delete within 2 times the import (the anchor);
//  - a reg query and a reg add of another key, each run again and again
//    while the delete runs, never wait a second.
// Three rounds of import and delete in one run, each ratio shown; the worst
// counts.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "support/run_program.h"
#include "support/temp_machine.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSubkeys = 100000;
constexpr int kRounds = 3;
constexpr double kDeleteLimit = 2.0;
constexpr double kWaitLimit = 1.0;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The .reg text of the key: its subkeys with one string each.
std::string RegFile() {
  std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
  for (int i = 0; i < kSubkeys; ++i) {
    text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Bench\\Key" + std::to_string(i) + "]\r\n\"Value\"=\"" + std::to_string(i) +
            "\"\r\n\r\n";
  }
  return text;
}

}  // namespace

// Runs `command` again and again until `running` turns false; the longest
// wait of one, or a negative figure once one fails.
template <typename Admin>
std::thread Prober(Admin& admin, std::vector<std::string> command, const std::atomic<bool>& running, double& longest,
                   int& runs) {
  return std::thread([&admin, command = std::move(command), &running, &longest, &runs] {
    while (running && longest >= 0) {
      auto asked = Clock::now();
      const bool ok = admin(command).exitCode == 0;
      longest = ok ? std::max(longest, Seconds(Clock::now() - asked)) : -1;
      ++runs;
    }
  });
}

int main() {
  zentris::bench::PreferMemoryTempDirectory();
  zentris::test::TempMachine machine;
  zentris::test::TempDirectory scratch;
  const std::string file = scratch.Path() + "/bench.reg";
  zentris::test::TempMachine::WriteFile(file, RegFile());
  const std::string tool = zentris::test::BinPath("zentris-machine");
  auto admin = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {tool, "--machine", machine.Root()});
    return zentris::test::RunProgram(args);
  };
  if (admin({"reg", "add", "HKLM\\SOFTWARE\\Probe", "/v", "X", "/d", "1", "/f"}).exitCode != 0) return 1;

  double worstRatio = 0, longestQuery = 0, longestAdd = 0;
  for (int round = 1; round <= kRounds; ++round) {
    auto start = Clock::now();
    auto imported = admin({"reg", "import", file});
    const double import = Seconds(Clock::now() - start);
    if (imported.exitCode != 0) {
      std::fprintf(stderr, "reg import failed: %s%s\n", imported.out.c_str(), imported.err.c_str());
      return 1;
    }

    std::atomic<bool> deleting{true};
    double query = 0, add = 0;
    int queries = 0, adds = 0;
    std::thread querying =
        Prober(admin, {"reg", "query", "HKLM\\SOFTWARE\\Probe", "/v", "X"}, deleting, query, queries);
    std::thread adding =
        Prober(admin, {"reg", "add", "HKLM\\SOFTWARE\\Probe", "/v", "Y", "/d", "2", "/f"}, deleting, add, adds);
    start = Clock::now();
    auto deleted = admin({"reg", "delete", "HKLM\\SOFTWARE\\Bench", "/f"});
    const double erase = Seconds(Clock::now() - start);
    deleting = false;
    querying.join();
    adding.join();
    if (deleted.exitCode != 0 || query < 0 || add < 0) {
      std::fprintf(stderr, "reg delete, query or add failed: %s%s\n", deleted.out.c_str(), deleted.err.c_str());
      return 1;
    }
    if (admin({"reg", "query", "HKLM\\SOFTWARE\\Bench"}).exitCode == 0) {
      std::fprintf(stderr, "the key is still there after reg delete\n");
      return 1;
    }
    const double ratio = erase / import;
    std::printf(
        "round %d: reg delete of %d subkeys %.3f s, reg import of them %.3f s, ratio %.2f; beside it %d reg "
        "query (longest %.3f s), %d reg add (longest %.3f s)\n",
        round, kSubkeys, erase, import, ratio, queries, query, adds, add);
    worstRatio = std::max(worstRatio, ratio);
    longestQuery = std::max(longestQuery, query);
    longestAdd = std::max(longestAdd, add);
  }
  std::printf("worst ratio %.2f (limit %.1f); longest wait of reg query %.3f s, of reg add %.3f s (limit %.1f s)\n",
              worstRatio, kDeleteLimit, longestQuery, longestAdd, kWaitLimit);
  return worstRatio <= kDeleteLimit && longestQuery <= kWaitLimit && longestAdd <= kWaitLimit ? 0 : 1;
}
