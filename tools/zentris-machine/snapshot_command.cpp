// snapshot create|list|restore|delete NAME: consistent copies of the whole
// machine, kept under its root (machine_admin/snapshots.h).
#include <iostream>
#include <optional>

#include "common/command_table.h"
#include "common/json_text.h"
#include "common/setup_run_guard.h"
#include "machine_admin/machine.h"
#include "machine_admin/snapshots.h"
#include "platform/text.h"
#include "snapshot_progress.h"

namespace {

namespace copy = platform::posix::machine_copy;

int Failed(const std::string& why) {
  std::cerr << "zentris-machine snapshot: " << why << "\n";
  return 1;
}

int Create(const platform::posix::Machine& machine, const std::string& name, bool quiet) {
  copy::SnapshotInfo info;
  {
    std::optional<zentris::SnapshotProgress> progress;
    if (!quiet) progress.emplace("snapshot create");
    if (auto made = copy::CreateSnapshot(machine, name, info); !made) return Failed(made.error().message);
  }
  std::cout << "Snapshot " << name << " of the machine " << machine.Root() << " created.\n";
  for (const auto& service : info.runningServices) {
    std::cout << "The service " << platform::WideToUtf8(service)
              << " is running: a restore of this snapshot brings it back stopped (its process is not copied).\n";
  }
  return 0;
}

// {"snapshots": [{"name", "created", "runningServices": [...]}]}
void PrintJson(const std::vector<copy::SnapshotInfo>& snapshots) {
  std::cout << "{\"snapshots\": [";
  for (std::size_t s = 0; s < snapshots.size(); ++s) {
    const auto& snapshot = snapshots[s];
    std::cout << (s ? ", " : "") << "{\"name\": " << zentris::json::String(snapshot.name)
              << ", \"created\": " << zentris::json::String(snapshot.created) << ", \"runningServices\": [";
    for (std::size_t i = 0; i < snapshot.runningServices.size(); ++i) {
      std::cout << (i ? ", " : "") << zentris::json::String(platform::WideToUtf8(snapshot.runningServices[i]));
    }
    std::cout << "]}";
  }
  std::cout << "]}\n";
}

int List(const platform::posix::Machine& machine, bool json) {
  std::vector<copy::SnapshotInfo> snapshots;
  if (auto listed = copy::ListSnapshots(machine, snapshots); !listed) return Failed(listed.error().message);
  if (json) {
    PrintJson(snapshots);
    return 0;
  }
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

int Restore(const platform::posix::Machine& machine, const std::string& name, bool quiet) {
  std::vector<std::u16string> heldStopped;
  {
    std::optional<zentris::SnapshotProgress> progress;
    if (!quiet) progress.emplace("snapshot restore");
    if (auto restored = copy::RestoreSnapshot(machine, name, heldStopped); !restored) {
      return Failed(restored.error().message);
    }
  }
  std::cout << "The machine " << machine.Root() << " is restored from snapshot " << name << ".\n";
  for (const auto& service : heldStopped) {
    std::cout << "The service " << platform::WideToUtf8(service)
              << " was running when the snapshot was taken; it is restored as stopped.\n";
  }
  return 0;
}

int Refused(const std::string& name) {
  std::cerr << "zentris-machine snapshot: '" << name << "' is no snapshot name: " << copy::kSnapshotNameRule << "\n";
  return 2;
}

zentris::CommandRunner DefineSnapshot(CLI::App& command) {
  command.require_subcommand(1);
  auto name = std::make_shared<std::string>();
  auto withName = [&](const char* verb, const char* summary) {
    CLI::App* sub = zentris::cli::AddCommand(command, verb, summary);
    sub->add_option("NAME", *name, "The snapshot: 1 to 64 letters, digits, '.', '_' or '-'")->required();
    return sub;
  };
  CLI::App* create = withName("create", "Takes a snapshot of the machine");
  CLI::App* list = zentris::cli::AddCommand(command, "list", "Lists the snapshots: name, time, running services");
  auto json = std::make_shared<bool>(false);
  list->add_flag("--json", *json,
                 "As one JSON document: {\"snapshots\": [{\"name\", \"created\", \"runningServices\"}]}");
  CLI::App* restore = withName("restore", "Restores the machine from a snapshot (no service may run)");
  auto quiet = std::make_shared<bool>(false);
  for (CLI::App* copying : {create, restore}) {
    copying->add_flag("--quiet", *quiet,
                      "No progress lines (shown on standard error: on a terminal one line kept up to date, else a "
                      "line every 5 seconds)");
  }
  withName("delete", "Deletes a snapshot");
  return [=] {
    const platform::posix::Machine* machine = platform::posix::CurrentMachine();
    if (!machine) return Failed(platform::posix::LoadError());
    if (list->parsed()) return List(*machine, *json);
    if (!copy::IsSnapshotName(*name)) return Refused(*name);
    if (create->parsed() || restore->parsed()) {
      // Neither a copy nor a restore may meet a setup run half way.
      zentris::SetupRunGuard guard;
      if (!guard.Held()) return Failed(zentris::kSetupRunInProgress);
      return create->parsed() ? Create(*machine, *name, *quiet) : Restore(*machine, *name, *quiet);
    }
    // delete, the one command left
    if (auto deleted = copy::DeleteSnapshot(*machine, *name); !deleted) return Failed(deleted.error().message);
    std::cout << "Snapshot " << *name << " deleted.\n";
    return 0;
  };
}

const zentris::CommandRegistration registration{
    "snapshot", "Snapshots of the whole machine: create, list, restore or delete NAME", DefineSnapshot};

}  // namespace
