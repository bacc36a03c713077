// diff NAME | diff --machine-dir DIR [--json]: what differs between this
// machine and one of its snapshots or another machine. Exit status 0 when
// nothing differs, 1 when something does, 2 when the comparison cannot be made.
#include <iostream>

#include "common/command_table.h"
#include "common/left_to_exit.h"
#include "common/machine_diff_report.h"
#include "machine_admin/machine.h"
#include "machine_admin/machine_content.h"
#include "machine_admin/snapshots.h"

namespace {

namespace copy = platform::posix::machine_copy;

int Failed(const std::string& why) {
  std::cerr << "zentris-machine diff: " << why << "\n";
  return 2;
}

struct DiffRequest {
  std::string snapshot;
  std::string otherMachine;
  bool json = false;
};

int RunDiff(const DiffRequest& request) {
  const std::string& snapshot = request.snapshot;
  const std::string& otherMachine = request.otherMachine;
  const platform::posix::Machine* machine = platform::posix::CurrentMachine();
  if (!machine) return Failed(platform::posix::LoadError());

  std::string fromRoot = otherMachine;
  std::string fromName = otherMachine;
  auto fromReading = copy::ServiceReading::kLive;
  if (!snapshot.empty()) {
    if (!copy::IsSnapshotName(snapshot)) {
      return Failed("'" + snapshot + "' is no snapshot name: " + copy::kSnapshotNameRule);
    }
    if (auto found = copy::ReadSnapshot(*machine, snapshot); !found) return Failed(found.error().message);
    fromRoot = copy::SnapshotRoot(*machine, snapshot);
    fromName = "snapshot " + snapshot;
    fromReading = copy::ServiceReading::kAsRecorded;
  }
  // The command ends the program: what it reads is left to the exit.
  auto& from = zentris::LeftToExit<copy::MachineContent>();
  auto& to = zentris::LeftToExit<copy::MachineContent>();
  if (auto read =
          copy::ReadMachinesToCompare(fromRoot, fromReading, from, machine->Root(), copy::ServiceReading::kLive, to);
      !read) {
    return Failed(read.error().message);
  }
  auto diff = copy::CompareMachines(from, to);
  if (request.json) {
    zentris::PrintDiffJson(std::cout, diff, fromName, machine->Root());
  } else {
    zentris::PrintDiffText(std::cout, diff);
  }
  return diff.Empty() ? 0 : 1;
}

zentris::CommandRunner DefineDiff(CLI::App& command) {
  auto request = std::make_shared<DiffRequest>();
  CLI::Option* name = command.add_option("NAME", request->snapshot, "A snapshot of this machine");
  CLI::Option* other = command.add_option("--machine-dir", request->otherMachine, "Another machine's root")
                           ->type_name("DIR")
                           ->check(zentris::cli::kNotEmpty);
  name->excludes(other);
  command.add_flag("--json", request->json,
                   "One JSON document (machine-diff.md in share/doc/zentris) in place of the text");
  return [request] {
    if (request->snapshot.empty() && request->otherMachine.empty()) {
      std::cerr << "zentris-machine diff: give a snapshot NAME or --machine-dir DIR\n";
      return zentris::cli::kUsageExit;
    }
    return RunDiff(*request);
  };
}

const zentris::CommandRegistration registration{
    "diff", "What differs from a snapshot (NAME) or another machine (--machine-dir DIR)", DefineDiff};

}  // namespace
