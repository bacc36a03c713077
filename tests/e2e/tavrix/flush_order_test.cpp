// The order in which an install puts its files on the disk, as strace sees
// the system calls of every process of the run: each installed file's data
// is flushed before the rename that puts it in place, each directory renamed
// into is flushed after its last rename, the archive log and the registry are
// flushed before the run ends, no flush runs while a process holds the
// machine's file gate, and each entry of the run's record (but a release) is
// flushed before the run creates a temporary file or writes the registry. The install runs on a machine in the suite's
// temporary directory and on one on a disk (under /var/tmp).
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include "support/run_program.h"
#include "tavrix_scenario.h"

namespace zentris::test {
namespace {

// A machine made in `directory` ("": the suite's temporary directory).
std::unique_ptr<ConnectorMachine> MachineUnder(const std::string& directory) {
  if (directory.empty()) return std::make_unique<ConnectorMachine>();
  ScopedTemporaryDirectory there(directory);
  return std::make_unique<ConnectorMachine>();
}

std::string DirectoryOf(const std::string& path) { return path.substr(0, path.find_last_of('/')); }

// One system call of the trace: `strace -f -y` shows descriptors with the
// paths they stand for ("5</path>").
struct Call {
  int pid = 0;
  std::string name;
  std::string path;    // of the first argument: a descriptor's path or a quoted name
  std::string target;  // rename: the new name
  std::string args;
};

// A call that another process's line cut in two ("<unfinished ...>", then
// "<... NAME resumed>") is joined, and stands where it returned.
std::optional<std::string> Joined(const std::string& line, std::map<int, std::string>& unfinished) {
  static const std::regex cut(R"(^(\d+)\s+(.*) <unfinished \.\.\.>$)");
  static const std::regex resumed(R"(^(\d+)\s+<\.\.\. \w+ resumed>(.*)$)");
  std::smatch match;
  if (std::regex_match(line, match, cut)) {
    unfinished[std::stoi(match[1])] = match[2];
    return std::nullopt;
  }
  if (std::regex_match(line, match, resumed)) {
    const int pid = std::stoi(match[1]);
    return match[1].str() + " " + unfinished[pid] + match[2].str();
  }
  return line;
}

std::optional<Call> Parse(const std::string& line) {
  static const std::regex shape(R"(^(\d+)\s+(\w+)\((.*)\)\s+=\s+(-?\d+).*$)");
  std::smatch match;
  if (!std::regex_match(line, match, shape) || match[4] == "-1") return std::nullopt;
  Call call{std::stoi(match[1]), match[2], "", "", match[3]};
  static const std::regex descriptor(R"(^\d+<([^>]*)>)");
  static const std::regex quoted(R"rx("((?:[^"\\]|\\.)*)")rx");
  std::smatch found;
  if (std::regex_search(call.args, found, descriptor)) {
    call.path = found[1];
  } else {
    std::vector<std::string> names;
    for (auto it = std::sregex_iterator(call.args.begin(), call.args.end(), quoted); it != std::sregex_iterator(); ++it)
      names.push_back((*it)[1]);
    if (!names.empty()) call.path = names[0];
    if (names.size() > 1) call.target = names[1];
  }
  return call;
}

bool IsFlush(const std::string& name) { return name == "fsync" || name == "fdatasync" || name == "syncfs"; }

class FlushOrder : public ::testing::TestWithParam<const char*> {};

TEST_P(FlushOrder, DataBeforeItsRenameDirectoriesAndRecordsBeforeTheEndNoneUnderTheGate) {
  const std::string place = GetParam();
  if (!place.empty() && !OnDisk(place)) GTEST_SKIP() << place << " is no disk here";
  class Scenario : public TavrixScenario {
   public:
    explicit Scenario(const std::string& place) : TavrixScenario(MachineUnder(place)) {}
    void TestBody() override {}
    using TavrixScenario::InstallParameters;
    using TavrixScenario::machine;
  } scenario(place);
  const std::string root = scenario.machine.Machine().Root();
  const std::string trace = scenario.machine.Scratch() + "/install.trace";
  // LeakSanitizer cannot run under ptrace: in a sanitizer build the traced
  // run goes without its leak check (the rest of the suite keeps it).
  const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
  std::string asanOptions = "ASAN_OPTIONS=";
  if (sanitizerOptions && *sanitizerOptions) asanOptions += std::string(sanitizerOptions) + ":";
  asanOptions += "detect_leaks=0";
  std::vector<std::string> argv = {
      "/usr/bin/strace",
      "-f",
      "-qq",
      "-y",
      "-o",
      trace,
      "-E",
      asanOptions,
      "-e",
      "trace=openat,write,pwrite64,writev,fsync,fdatasync,syncfs,rename,renameat,renameat2,unlink,unlinkat,flock",
      BinPath("zentris-setup"),
      "--machine",
      root,
      "install",
      BinPath("tavrix_setup.so")};
  for (const auto& line : Scenario::InstallParameters("C:\\Temp\\install.log")) argv.push_back(line);
  auto run = RunProgram(argv);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

  const std::string drives = root + "/drives/";
  std::set<std::string> unflushedFiles;        // written since their last flush
  std::set<std::string> unflushedDirectories;  // renamed into since their last flush
  std::map<int, bool> holdsGate;
  std::map<int, std::string> recordUnflushed;  // by process: the record's last entry not flushed
  int renames = 0, flushes = 0, recordFlushes = 0;
  std::istringstream lines(TempMachine::ReadFile(trace));
  std::map<int, std::string> unfinished;
  for (std::string text; std::getline(lines, text);) {
    auto joined = Joined(text, unfinished);
    if (!joined) continue;
    const std::string& line = *joined;
    auto call = Parse(line);
    if (!call) continue;
    if (call->name == "flock") {
      if (call->path == root + "/share.lock") holdsGate[call->pid] = call->args.find("LOCK_EX") != std::string::npos;
      continue;
    }
    const bool onRecord = call->path.ends_with("/ZentrisSetup.run");
    if (onRecord && call->name == "write" && call->args.find(", \"released\\t") == std::string::npos) {
      recordUnflushed[call->pid] = line;
      continue;
    }
    const bool createsTemporary = call->name == "openat" && call->args.find("O_CREAT") != std::string::npos &&
                                  call->path.find("/~zs") != std::string::npos;
    const bool writesRegistry = call->name.find("write") != std::string::npos && call->path == root + "/system.db-wal";
    if (createsTemporary || writesRegistry) {
      EXPECT_EQ(recordUnflushed[call->pid], "") << "the record's entry was not flushed before " << line;
    }
    if (call->name == "openat") continue;
    if (IsFlush(call->name)) {
      ++flushes;
      if (onRecord || call->name == "syncfs") {
        recordFlushes += recordUnflushed[call->pid] != "";
        recordUnflushed[call->pid].clear();
      }
      EXPECT_FALSE(holdsGate[call->pid]) << "a flush under the gate: " << line;
      if (call->name == "syncfs") {
        unflushedFiles.clear();
        unflushedDirectories.clear();
      } else {
        unflushedFiles.erase(call->path);
        unflushedDirectories.erase(call->path);
      }
    } else if (call->name.starts_with("unlink")) {
      unflushedFiles.erase(call->path);  // a temporary file, or the run's record
    } else if (call->name.starts_with("rename")) {
      if (!call->path.starts_with(drives)) continue;
      ++renames;
      EXPECT_FALSE(unflushedFiles.count(call->path)) << "renamed before its data was flushed: " << line;
      unflushedDirectories.insert(DirectoryOf(call->target));
    } else if (call->path.starts_with(drives) || call->path == root + "/system.db" ||
               call->path == root + "/system.db-wal") {
      unflushedFiles.insert(call->path);  // a write
    }
  }
  EXPECT_GT(renames, 10);
  EXPECT_GT(flushes, 0);
  EXPECT_GT(recordFlushes, 1);  // temporary names (recorded ahead, many in one entry) and counts
  // What the run leaves to be written lazily: its setup log, which is no
  // part of what it installed.
  unflushedFiles.erase(scenario.machine.Host("C:\\Temp\\install.log"));
  EXPECT_EQ(unflushedFiles, std::set<std::string>{});
  EXPECT_EQ(unflushedDirectories, std::set<std::string>{});
}

// "": the suite's temporary directory (a tmpfs where the suite runs there).
INSTANTIATE_TEST_SUITE_P(Machines, FlushOrder, ::testing::Values("", "/var/tmp"), [](const auto& info) {
  return std::string(info.param[0] ? "OnADisk" : "InTheTemporaryDirectory");
});

}  // namespace
}  // namespace zentris::test
