// snapshot create|list|restore|delete NAME: consistent copies of the whole
// machine, kept under its root (platform/posix/machine_copy/snapshots.h).
#include <iostream>

#include "../../platform/posix/machine.h"
#include "../../platform/posix/machine_copy/snapshots.h"
#include "common/command_table.h"
#include "platform/text.h"

namespace {

namespace copy = platform::posix::machine_copy;

int Usage() {
  std::cerr << "usage: zentris-machine snapshot create NAME\n"
               "       zentris-machine snapshot list\n"
               "       zentris-machine snapshot restore NAME\n"
               "       zentris-machine snapshot delete NAME\n";
  return 2;
}

int Failed(const std::string& why) {
  std::cerr << "zentris-machine snapshot: " << why << "\n";
  return 1;
}

int Create(const platform::posix::Machine& machine, const std::string& name) {
  copy::SnapshotInfo info;
  if (auto problem = copy::CreateSnapshot(machine, name, info)) return Failed(*problem);
  std::cout << "Snapshot " << name << " of the machine " << machine.Root() << " created.\n";
  for (const auto& service : info.runningServices) {
    std::cout << "The service " << platform::WideToUtf8(service)
              << " is running: a restore of this snapshot brings it back stopped (its process is not copied).\n";
  }
  return 0;
}

int List(const platform::posix::Machine& machine) {
  std::vector<copy::SnapshotInfo> snapshots;
  if (auto problem = copy::ListSnapshots(machine, snapshots)) return Failed(*problem);
  if (snapshots.empty()) std::cout << "No snapshots of the machine " << machine.Root() << ".\n";
  for (const auto& snapshot : snapshots) {
    std::cout << snapshot.name << "  " << snapshot.created;
    for (std::size_t i = 0; i < snapshot.runningServices.size(); ++i) {
      std::cout << (i ? ", " : "  running: ") << platform::WideToUtf8(snapshot.runningServices[i]);
    }
    std::cout << "\n";
  }
  return 0;
}

int Restore(const platform::posix::Machine& machine, const std::string& name) {
  std::vector<std::u16string> heldStopped;
  if (auto problem = copy::RestoreSnapshot(machine, name, heldStopped)) return Failed(*problem);
  std::cout << "The machine " << machine.Root() << " is restored from snapshot " << name << ".\n";
  for (const auto& service : heldStopped) {
    std::cout << "The service " << platform::WideToUtf8(service)
              << " was running when the snapshot was taken; it is restored as stopped.\n";
  }
  return 0;
}

int RunSnapshot(const std::vector<std::string>& args) {
  if (args.empty()) return Usage();
  const std::string& verb = args[0];
  if (verb == "list" ? args.size() != 1 : args.size() != 2) return Usage();
  const platform::posix::Machine* machine = platform::posix::CurrentMachine();
  if (!machine) return Failed(platform::posix::LoadError());
  if (verb != "list" && !copy::IsSnapshotName(args[1])) {
    std::cerr << "zentris-machine snapshot: '" << args[1] << "' is no snapshot name: " << copy::kSnapshotNameRule
              << "\n";
    return 2;
  }
  if (verb == "create") return Create(*machine, args[1]);
  if (verb == "list") return List(*machine);
  if (verb == "restore") return Restore(*machine, args[1]);
  if (verb == "delete") {
    if (auto problem = copy::DeleteSnapshot(*machine, args[1])) return Failed(*problem);
    std::cout << "Snapshot " << args[1] << " deleted.\n";
    return 0;
  }
  return Usage();
}

const zentris::CommandRegistration registration{"snapshot", "snapshot create|list|restore|delete NAME",
                                                RunSnapshot};

}  // namespace
