// reg delete of a key of 100,000 subkeys (one value each) beside reg import
// of the same key, as an operator runs them: the zentris-machine program.
//
//  - the delete within 2 times the import (the anchor);
//  - a reg query of another key, run again and again while the delete runs,
//    never waits a second.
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
constexpr double kDeleteLimit = 2.0;
constexpr double kQueryWaitLimit = 1.0;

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

  auto start = Clock::now();
  auto imported = admin({"reg", "import", file});
  const double import = Seconds(Clock::now() - start);
  if (imported.exitCode != 0) {
    std::fprintf(stderr, "reg import failed: %s%s\n", imported.out.c_str(), imported.err.c_str());
    return 1;
  }

  std::atomic<bool> deleting{true};
  double longestQuery = 0;
  int queries = 0;
  bool queriesFailed = false;
  std::thread prober([&] {
    while (deleting) {
      auto asked = Clock::now();
      queriesFailed |= admin({"reg", "query", "HKLM\\SOFTWARE\\Probe", "/v", "X"}).exitCode != 0;
      longestQuery = std::max(longestQuery, Seconds(Clock::now() - asked));
      ++queries;
    }
  });
  start = Clock::now();
  auto deleted = admin({"reg", "delete", "HKLM\\SOFTWARE\\Bench", "/f"});
  const double erase = Seconds(Clock::now() - start);
  deleting = false;
  prober.join();
  if (deleted.exitCode != 0 || queriesFailed) {
    std::fprintf(stderr, "reg delete failed: %s%s\n", deleted.out.c_str(), deleted.err.c_str());
    return 1;
  }
  if (admin({"reg", "query", "HKLM\\SOFTWARE\\Bench"}).exitCode == 0) {
    std::fprintf(stderr, "the key is still there after reg delete\n");
    return 1;
  }

  const double ratio = erase / import;
  std::printf("reg delete of %d subkeys: %.3f s, reg import of them %.3f s, ratio %.2f (limit %.1f)\n", kSubkeys, erase,
              import, ratio, kDeleteLimit);
  std::printf("reg query beside it: %d queries, the longest %.3f s (limit %.1f s)\n", queries, longestQuery,
              kQueryWaitLimit);
  return ratio <= kDeleteLimit && longestQuery <= kQueryWaitLimit ? 0 : 1;
}
