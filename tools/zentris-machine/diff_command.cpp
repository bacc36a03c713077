// diff NAME | diff --machine-dir DIR [--json]: what differs between this
// machine and one of its snapshots or another machine. Exit status 0 when
// nothing differs, 1 when something does, 2 when the comparison cannot be made.
#include <iostream>

#include "../../platform/posix/machine.h"
#include "../../platform/posix/machine_copy/machine_content.h"
#include "../../platform/posix/machine_copy/snapshots.h"
#include "common/command_table.h"
#include "common/machine_diff_report.h"

namespace {

namespace copy = platform::posix::machine_copy;

int Usage() {
  std::cerr << "usage: zentris-machine diff NAME [--json]\n"
               "       zentris-machine diff --machine-dir DIR [--json]\n";
  return 2;
}

int Failed(const std::string& why) {
  std::cerr << "zentris-machine diff: " << why << "\n";
  return 2;
}

int RunDiff(const std::vector<std::string>& args) {
  bool json = false;
  std::string snapshot;
  std::string otherMachine;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--json") {
      json = true;
    } else if (args[i] == "--machine-dir") {
      if (i + 1 >= args.size() || !otherMachine.empty()) return Usage();
      otherMachine = args[++i];
    } else if (args[i].rfind("--machine-dir=", 0) == 0) {
      if (!otherMachine.empty()) return Usage();
      otherMachine = args[i].substr(std::string("--machine-dir=").size());
    } else if (args[i].rfind("-", 0) == 0 || !snapshot.empty()) {
      return Usage();
    } else {
      snapshot = args[i];
    }
  }
  if (snapshot.empty() == otherMachine.empty()) return Usage();
  const platform::posix::Machine* machine = platform::posix::CurrentMachine();
  if (!machine) return Failed(platform::posix::LoadError());

  std::string fromRoot = otherMachine;
  std::string fromName = otherMachine;
  auto fromReading = copy::ServiceReading::kLive;
  if (!snapshot.empty()) {
    if (!copy::IsSnapshotName(snapshot)) {
      return Failed("'" + snapshot + "' is no snapshot name: " + copy::kSnapshotNameRule);
    }
    std::string problem;
    if (!copy::ReadSnapshot(*machine, snapshot, problem)) return Failed(problem);
    fromRoot = copy::SnapshotRoot(*machine, snapshot);
    fromName = "snapshot " + snapshot;
    fromReading = copy::ServiceReading::kAsRecorded;
  }
  copy::MachineContent from;
  copy::MachineContent to;
  if (auto problem = copy::ReadMachineContent(fromRoot, fromReading, from)) return Failed(*problem);
  if (auto problem = copy::ReadMachineContent(machine->Root(), copy::ServiceReading::kLive, to)) {
    return Failed(*problem);
  }
  auto diff = copy::CompareMachines(from, to);
  if (json) {
    zentris::PrintDiffJson(std::cout, diff, fromName, machine->Root());
  } else {
    zentris::PrintDiffText(std::cout, diff);
  }
  return diff.Empty() ? 0 : 1;
}

const zentris::CommandRegistration registration{"diff", "diff NAME|--machine-dir DIR [--json]", RunDiff};

}  // namespace
