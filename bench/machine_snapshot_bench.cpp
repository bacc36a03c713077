// Snapshots and diffs of a machine holding 10,000 files (100 folders of 100,
// 200 bytes to 8 KB, one in ten read-only) and 10,000 registry values (100
// keys of 100 strings and numbers), as an operator runs them: the
// zentris-machine program.
//
//  - `snapshot create` beside `cp -a` of the machine directory (the anchor),
//    alternating, best of three each: within 3 times the anchor;
//  - `diff --machine-dir` of two such machines (one file, one value apart)
//    beside GNU `diff -r` of their drives: under 2 s, and for 10 times the
//    content at most 12 times the time.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "support/run_program.h"
#include "support/temp_machine.h"

namespace {

using zentris::test::TempMachine;

constexpr int kPerFolder = 100;
constexpr double kSnapshotLimit = 3.0;
constexpr double kDiffSeconds = 2.0;
constexpr double kDiffScaling = 12.0;

std::u16string Text(const std::string& ascii) { return platform::Utf8ToWide(ascii); }

// Fills the current machine with `files` files and `values` values.
bool Fill(const TempMachine& machine, int files, int values) {
  for (int folder = 0; folder * kPerFolder < files; ++folder) {
    std::string host = machine.Host(Text("C:\\Program Files\\Bench\\f" + std::to_string(folder)));
    std::filesystem::create_directories(host);
    for (int i = folder * kPerFolder; i < std::min(files, (folder + 1) * kPerFolder); ++i) {
      std::string content(200 + (i * 7919) % 8000, static_cast<char>('a' + i % 26));
      TempMachine::WriteFile(host + "/file" + std::to_string(i) + ".dll", content);
      if (i % 10 == 0) {
        platform::SetFileAttributes(Text("C:\\Program Files\\Bench\\f" + std::to_string(folder) + "\\file" +
                                         std::to_string(i) + ".dll"),
                                    platform::kFileAttributeReadonly);
      }
    }
  }
  for (int key = 0; key * kPerFolder < values; ++key) {
    platform::KeyHandle handle = nullptr;
    if (platform::RegCreateKeyEx(platform::HkeyLocalMachine(), Text("SOFTWARE\\Bench\\Key" + std::to_string(key)),
                                 u"", platform::kRegOptionNonVolatile, platform::kKeyAllAccess, &handle,
                                 nullptr) != platform::kSuccess) {
      return false;
    }
    for (int i = key * kPerFolder; i < std::min(values, (key + 1) * kPerFolder); ++i) {
      std::u16string name = Text("Value" + std::to_string(i));
      platform::Status status;
      if (i % 2) {
        std::uint32_t number = static_cast<std::uint32_t>(i);
        status = platform::RegSetValueEx(handle, name, platform::kRegDword,
                                         reinterpret_cast<const std::uint8_t*>(&number), 4);
      } else {
        std::u16string data = Text("C:\\Program Files\\Bench\\file" + std::to_string(i) + ".dll");
        status = platform::RegSetValueEx(handle, name, platform::kRegSz,
                                         reinterpret_cast<const std::uint8_t*>(data.c_str()),
                                         static_cast<std::uint32_t>((data.size() + 1) * 2));
      }
      if (status != platform::kSuccess) return false;
    }
    platform::RegCloseKey(handle);
  }
  return true;
}

// Seconds that one run of the program takes; negative when it fails.
double Timed(const std::vector<std::string>& argv, int expectedExit = 0) {
  auto start = std::chrono::steady_clock::now();
  auto run = zentris::test::RunProgram(argv);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (run.exitCode != expectedExit) {
    std::fprintf(stderr, "%s failed (%d): %s%s\n", argv[0].c_str(), run.exitCode, run.out.c_str(),
                 run.err.c_str());
    return -1;
  }
  return seconds;
}

int SnapshotFigure() {
  TempMachine machine;
  zentris::test::TempDirectory scratch;
  if (!Fill(machine, 10000, 10000)) return 1;
  const std::string tool = zentris::test::BinPath("zentris-machine");
  double ours = 1e9;
  double anchor = 1e9;
  for (int round = 0; round < 3; ++round) {
    std::string copy = scratch.Path() + "/copy";
    double cp = Timed({"/bin/cp", "-a", machine.Root(), copy});
    std::filesystem::remove_all(copy);
    double snapshot = Timed({tool, "--machine", machine.Root(), "snapshot", "create", "bench"});
    if (cp < 0 || snapshot < 0) return 1;
    if (Timed({tool, "--machine", machine.Root(), "snapshot", "delete", "bench"}) < 0) return 1;
    anchor = std::min(anchor, cp);
    ours = std::min(ours, snapshot);
  }
  double ratio = ours / anchor;
  std::printf("snapshot create, 10000 files and 10000 values: %.3f s, cp -a %.3f s, ratio %.2f (limit %.0f)\n",
              ours, anchor, ratio, kSnapshotLimit);
  return ratio <= kSnapshotLimit ? 0 : 1;
}

// A diff of a machine of `size` files and values against its copy with one
// file and one value changed; prints GNU diff -r of the drives beside it.
double DiffSeconds(int size) {
  TempMachine machine;
  zentris::test::TempDirectory scratch;
  if (!Fill(machine, size, size)) return -1;
  std::string other = scratch.Path() + "/other";
  if (Timed({"/bin/cp", "-a", machine.Root(), other}) < 0) return -1;
  TempMachine::WriteFile(machine.Host(u"C:\\Program Files\\Bench\\f0\\file1.dll"), "changed");
  std::uint32_t number = 7;
  platform::KeyHandle key = nullptr;
  platform::RegOpenKeyEx(platform::HkeyLocalMachine(), u"SOFTWARE\\Bench\\Key0", 0, platform::kKeyAllAccess, &key);
  platform::RegSetValueEx(key, u"Value1", platform::kRegDword, reinterpret_cast<const std::uint8_t*>(&number), 4);
  platform::RegCloseKey(key);

  const std::string tool = zentris::test::BinPath("zentris-machine");
  double ours = 1e9;
  double anchor = 1e9;
  for (int round = 0; round < 3; ++round) {
    double diff = Timed({tool, "--machine", machine.Root(), "diff", "--machine-dir", other}, 1);
    double gnu = Timed({"/usr/bin/diff", "-r", "-q", machine.Root() + "/drives", other + "/drives"}, 1);
    if (diff < 0 || gnu < 0) return -1;
    ours = std::min(ours, diff);
    anchor = std::min(anchor, gnu);
  }
  std::printf("diff of two machines of %d files and %d values: %.3f s, diff -r of their drives %.3f s, ratio %.2f\n",
              size, size, ours, anchor, ours / anchor);
  return ours;
}

}  // namespace

int main() {
  zentris::bench::PreferMemoryTempDirectory();
  int failed = SnapshotFigure();
  double small = DiffSeconds(10000);
  if (small < 0) return 1;
  if (small >= kDiffSeconds) {
    std::printf("diff of 10000 files and values took %.3f s (limit %.0f s)\n", small, kDiffSeconds);
    failed = 1;
  }
  double large = DiffSeconds(100000);
  if (large < 0) return 1;
  double ratio = large / small;
  std::printf("diff scaling: 10000 %.3f s, 100000 %.3f s, ratio %.2f (limit %.0f)\n", small, large, ratio,
              kDiffScaling);
  if (ratio > kDiffScaling) failed = 1;
  return failed;
}
