// The order in which an install puts its files on the disk, as strace sees
// the system calls of every process of the run: each installed file's data
// is flushed before the rename that puts it in place, each directory renamed
// into is flushed after its last rename, the archive log and the registry are
// flushed before the run ends, no flush runs while a process holds the
// machine's file gate, each entry of the run's record (but a release) is
// flushed before the run creates a temporary file or writes the registry,
// and a temporary file moved into place is released from the record only
// once its move is flushed (else a power cut could bring back a file that
// the record no longer names). The install runs on a machine in the suite's
// temporary directory and on one on a disk (under /var/tmp).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "traced_install.h"

namespace zentris::test {
namespace {

std::string DirectoryOf(const std::string& path) { return path.substr(0, path.find_last_of('/')); }
// The place of a file below the machine's drives: "c/d/name" for the host
// path ROOT/drives/c/d/name, and for C:\d\name as strace shows it
// ("C:\\d\\name").
std::string PlaceOfHost(const std::string& path, const std::string& drives) { return path.substr(drives.size()); }
std::string PlaceOfWindows(const std::string& shown) {
  std::string place(1, static_cast<char>(std::tolower(static_cast<unsigned char>(shown[0]))));
  for (std::size_t at = 2; at < shown.size(); ++at) {
    place += shown[at] == '\\' ? '/' : shown[at];
    if (shown[at] == '\\') ++at;  // the second of the pair
  }
  return place;
}

// The places of the temporary files that a write of the run's record
// releases, as strace shows its text ("released\tC:\\...\\~zs1.TMP\n").
std::vector<std::string> ReleasedPlaces(const std::string& line) {
  static const std::string kEntry = "released\\t";
  std::vector<std::string> places;
  for (std::size_t at = line.find(kEntry); at != std::string::npos; at = line.find(kEntry, at + 1)) {
    const std::size_t start = at + kEntry.size();
    places.push_back(PlaceOfWindows(line.substr(start, line.find("\\n", start) - start)));
  }
  return places;
}

// The line with the text of its call cut to a few hundred characters, which
// the regular expressions below can take (they recurse for each character).
std::string WithTextCut(const std::string& line) {
  constexpr std::size_t kKept = 200;
  const std::size_t open = line.find('"');
  const std::size_t close = line.rfind('"');
  if (open == std::string::npos || close - open <= kKept) return line;
  return line.substr(0, open + kKept) + line.substr(close);
}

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
  TracedScenario scenario(place);
  const std::string root = scenario.machine.Machine().Root();
  const std::string trace = scenario.machine.Scratch() + "/install.trace";
  auto run = scenario.TracedInstall(
      "openat,write,pwrite64,writev,fsync,fdatasync,syncfs,rename,renameat,renameat2,unlink,unlinkat,flock", {}, trace);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

  const std::string drives = root + "/drives/";
  std::set<std::string> unflushedFiles;        // written since their last flush
  std::set<std::string> unflushedDirectories;  // renamed into since their last flush
  std::map<int, bool> holdsGate;
  std::map<int, std::string> recordUnflushed;         // by process: the record's last entry not flushed
  std::map<std::string, std::string> movesUnflushed;  // temporary file's place: the directory it went into
  int renames = 0, flushes = 0, recordFlushes = 0, releases = 0;
  std::istringstream lines(TempMachine::ReadFile(trace));
  std::map<int, std::string> unfinished;
  for (std::string whole; std::getline(lines, whole);) {
    const std::string text = WithTextCut(whole);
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
    if (onRecord && call->name == "write") {
      for (const auto& place : ReleasedPlaces(whole)) {
        ++releases;
        EXPECT_FALSE(movesUnflushed.count(place)) << "released before its move was flushed: " << place;
      }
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
        movesUnflushed.clear();
      } else {
        unflushedFiles.erase(call->path);
        unflushedDirectories.erase(call->path);
        std::erase_if(movesUnflushed, [&](const auto& move) { return move.second == call->path; });
      }
    } else if (call->name.starts_with("unlink")) {
      unflushedFiles.erase(call->path);  // a temporary file, or the run's record
    } else if (call->name.starts_with("rename")) {
      if (!call->path.starts_with(drives)) continue;
      ++renames;
      EXPECT_FALSE(unflushedFiles.count(call->path)) << "renamed before its data was flushed: " << line;
      unflushedDirectories.insert(DirectoryOf(call->target));
      movesUnflushed[PlaceOfHost(call->path, drives)] = DirectoryOf(call->target);
    } else if (call->path.starts_with(drives) || call->path == root + "/system.db" ||
               call->path == root + "/system.db-wal") {
      unflushedFiles.insert(call->path);  // a write
    }
  }
  EXPECT_GT(renames, 10);
  EXPECT_GT(flushes, 0);
  EXPECT_GT(recordFlushes, 1);  // temporary names (recorded ahead, many in one entry) and counts
  EXPECT_GT(releases, 10);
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
