#include "machine_admin/snapshots.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>

#include "../registry_store.h"
#include "../services/service_store.h"
#include "../system_db.h"
#include "copied_services.h"
#include "database_copy.h"
#include "database_file.h"
#include "machine_admin/drive_folder.h"
#include "machine_copy.h"
#include "platform/text.h"
#include "restore_switch.h"
#include "tree_copy.h"

namespace platform::posix::machine_copy {
namespace {

constexpr char kInfoFile[] = "snapshot.info";
constexpr char kOriginalConfig[] = "original.conf";

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string NowText() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
  return text;
}

// Where a drive's host folder is recorded: relative to the machine root when
// it lies inside it, so that a machine moved with its snapshots still works.
std::string RecordedFolder(const Machine& machine, const std::string& host) {
  const std::string& root = machine.Root();
  if (host.rfind(root + "/", 0) == 0) return host.substr(root.size() + 1);
  return host;
}

std::string HostFolder(const Machine& machine, const std::string& recorded) {
  return recorded.empty() || recorded[0] == '/' ? recorded : machine.Root() + "/" + recorded;
}

struct Record {
  SnapshotInfo info;
  std::vector<std::pair<char, std::string>> drives;  // letter, recorded host folder
};

std::string FormatRecord(const Record& record) {
  std::ostringstream out;
  out << "created=" << record.info.created << "\n";
  for (const auto& [letter, folder] : record.drives) out << "drive=" << letter << "," << folder << "\n";
  for (const auto& name : record.info.runningServices) out << "running=" << WideToUtf8(name) << "\n";
  return out.str();
}

std::optional<Record> ParseRecord(const std::string& name, const std::string& text) {
  Record record;
  record.info.name = name;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    std::string value = line.substr(eq + 1);
    if (key == "created") {
      record.info.created = value;
    } else if (key == "running") {
      record.info.runningServices.push_back(Utf8ToWide(value));
    } else if (key == "drive") {
      if (value.size() < 3 || value[1] != ',' || !std::isalpha(static_cast<unsigned char>(value[0]))) {
        return {};
      }
      record.drives.emplace_back(value[0], value.substr(2));
    }
  }
  if (record.info.created.empty()) return {};
  return record;
}

Expected<Record> LoadRecord(const Machine& machine, const std::string& name) {
  if (!IsSnapshotName(name)) return MachineError{"'" + name + "' is no snapshot name: " + kSnapshotNameRule};
  auto text = ReadWholeFile(SnapshotRoot(machine, name) + "/" + kInfoFile);
  if (!text) return MachineError{"there is no snapshot " + name + " of the machine " + machine.Root()};
  auto record = ParseRecord(name, *text);
  if (!record) {
    return MachineError{"the snapshot " + name + " is damaged (its " + std::string(kInfoFile) + " cannot be read)"};
  }
  return *record;
}

// A restore empties each drive's host folder: it writes only folders that
// the machine maps as drives now and that are none of the machine's own,
// whatever the record says, and refuses anything else before any change.
Expected<void> CheckRecordedDrives(const Machine& machine, const Record& record) {
  const std::string damaged = "the snapshot " + record.info.name + " is damaged: ";
  std::vector<char> letters;
  for (const auto& [letter, folder] : record.drives) {
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    if (std::find(letters.begin(), letters.end(), upper) != letters.end()) {
      return MachineError{damaged + "it records drive " + upper + ": twice"};
    }
    letters.push_back(upper);
    const std::string host = HostFolder(machine, folder);
    if (folder.empty()) return MachineError{damaged + "it maps drive " + upper + ": to no folder"};
    if (auto usable = CheckDriveFolder(machine.Root(), host); !usable) {
      return MachineError{damaged + "it maps drive " + upper + ": to " + host + ", which " + usable.error().message};
    }
    const std::string resolved = ResolvedHostPath(host);
    bool mapped = std::any_of(machine.Config().drives.begin(), machine.Config().drives.end(),
                              [&](const Drive& drive) { return ResolvedHostPath(drive.hostDirectory) == resolved; });
    if (mapped) continue;
    if (!IsWithin(host, machine.Root())) {
      return MachineError{std::string("the snapshot ") + record.info.name + " maps drive " + upper + ": to " + host +
                          ", outside the machine, which the machine no longer maps"};
    }
    return MachineError{damaged + "it maps drive " + upper + ": to " + host + ", which the machine does not map"};
  }
  return {};
}

// The machine.conf a restore puts in place must load, and map the drives the
// record names, each where the record has it: a restore never leaves a
// machine that cannot be used, nor one whose drives are mixed up.
Expected<void> CheckRecordedConfig(const Machine& machine, const Record& record, const std::string& config) {
  const std::string damaged = "the snapshot " + record.info.name + " is damaged: ";
  Machine restored;
  if (auto parsed = Machine::Parse(machine.Root(), config, restored); !parsed) {
    std::string why = parsed.error().message;
    const std::string ownName = machine.ConfigPath() + " ";
    if (why.starts_with(ownName)) why = why.substr(ownName.size());
    return MachineError{damaged + "its " + kOriginalConfig + " cannot be used (" + why + ")"};
  }
  const auto& drives = restored.Config().drives;
  for (const auto& [letter, folder] : record.drives) {
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    const Drive* drive = restored.FindDrive(upper);
    if (!drive || ResolvedHostPath(drive->hostDirectory) != ResolvedHostPath(HostFolder(machine, folder))) {
      return MachineError{damaged + "its " + kOriginalConfig + " does not map drive " + upper + ": where its " +
                          kInfoFile + " has it"};
    }
  }
  if (drives.size() != record.drives.size()) {
    return MachineError{damaged + "its " + kOriginalConfig + " maps drives that its " + kInfoFile + " does not record"};
  }
  return {};
}

// A new directory beside `near` with a name that no other process takes.
Expected<std::string> NewDirectory(const std::string& pattern) {
  std::string path = pattern + "XXXXXX";
  if (!mkdtemp(path.data())) return MachineError{"cannot create " + path + ": " + std::strerror(errno)};
  return path;
}

// The hidden folders that snapshots are made in (.NAME.XXXXXX in snapshots/).
// Snapshots are made one at a time, under the machine's setup run mutex, so
// that those a new one finds are what killed ones left: each a whole copy of
// the machine that nothing else would ever remove.
void RemovePartialSnapshots(const Machine& machine) {
  const std::string folder = SnapshotsFolder(machine);
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> partial;
  constexpr std::size_t kUnique = std::string_view(".XXXXXX").size();
  while (dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() < 2 + kUnique || name[0] != '.' || name[name.size() - kUnique] != '.') continue;
    if (!IsSnapshotName(name.substr(1, name.size() - 1 - kUnique))) continue;
    struct stat st {};
    const std::string path = folder + "/" + std::string(name);
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) partial.push_back(path);
  }
  closedir(dir);
  for (const auto& path : partial) (void)RemoveTree(path);  // tried again by the next snapshot
}

// The machine's database with every table in place, so that a snapshot
// always holds a whole store.
Expected<void> PrepareStore() {
  try {
    registry::RegistryDatabase();
    RequireServiceTables();
  } catch (const DatabaseError& e) {
    return MachineError{e.what()};
  }
  return {};
}

}  // namespace

const char kSnapshotNameRule[] =
    "use 1 to 64 letters, digits, '.', '_' or '-', starting with a letter or a digit";

bool IsSnapshotName(std::string_view name) {
  if (name.empty() || name.size() > 64 || !std::isalnum(static_cast<unsigned char>(name[0]))) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
  });
}

std::string SnapshotsFolder(const Machine& machine) { return machine.Root() + "/snapshots"; }

std::string SnapshotRoot(const Machine& machine, const std::string& name) {
  return SnapshotsFolder(machine) + "/" + name;
}

Expected<SnapshotInfo> ReadSnapshot(const Machine& machine, const std::string& name) {
  auto record = LoadRecord(machine, name);
  if (!record) return record.error();
  return record->info;
}

Expected<void> CreateSnapshot(const Machine& machine, const std::string& name, SnapshotInfo& info) {
  if (!IsSnapshotName(name)) return MachineError{"'" + name + "' is no snapshot name: " + kSnapshotNameRule};
  std::string root = SnapshotRoot(machine, name);
  struct stat st{};
  if (lstat(root.c_str(), &st) == 0) return MachineError{"a snapshot " + name + " exists already (delete it first)"};
  if (auto done = CheckCopyable(machine); !done) return done.error();
  if (auto done = PrepareStore(); !done) return done.error();
  if (mkdir(SnapshotsFolder(machine).c_str(), 0755) != 0 && errno != EEXIST) {
    return MachineError{"cannot create " + SnapshotsFolder(machine) + ": " + std::strerror(errno)};
  }
  auto original = ReadWholeFile(machine.ConfigPath());
  if (!original) return MachineError{"cannot read " + machine.ConfigPath()};
  RemovePartialSnapshots(machine);

  // Built under a hidden name and renamed when whole: a failed or broken-off
  // snapshot never shows up as one.
  auto partial = NewDirectory(SnapshotsFolder(machine) + "/." + name + ".");
  if (!partial) return partial.error();
  std::string copy = *partial + "/machine";
  Record record;
  record.info.name = name;
  record.info.created = NowText();
  CopyOutcome outcome;
  Expected<void> made = CopyMachine(machine, copy, CopiedServices::kAsRecorded, outcome, {SnapshotsFolder(machine)});
  if (made) {
    record.info.runningServices = outcome.runningOnOriginal;
    for (const auto& drive : machine.Config().drives) {
      record.drives.emplace_back(drive.letter, RecordedFolder(machine, drive.hostDirectory));
    }
    made = ReplaceFile(copy + "/" + kOriginalConfig, *original);
  }
  if (made) made = ReplaceFile(copy + "/" + kInfoFile, FormatRecord(record));
  if (made && rename(copy.c_str(), root.c_str()) != 0) {
    made = MachineError{"cannot create " + root + ": " + std::strerror(errno)};
  }
  (void)RemoveTree(*partial);  // hidden: a leftover is never taken for a snapshot
  if (!made) return made;
  info = record.info;
  return {};
}

Expected<void> ListSnapshots(const Machine& machine, std::vector<SnapshotInfo>& snapshots) {
  DIR* dir = opendir(SnapshotsFolder(machine).c_str());
  if (!dir) {
    if (errno == ENOENT) return {};
    return MachineError{"cannot read " + SnapshotsFolder(machine) + ": " + std::strerror(errno)};
  }
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    if (IsSnapshotName(entry->d_name)) names.push_back(entry->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    // One that cannot be read is no snapshot to list.
    if (auto record = LoadRecord(machine, name)) snapshots.push_back(record->info);
  }
  return {};
}

Expected<void> RestoreSnapshot(const Machine& machine, const std::string& name,
                               std::vector<std::u16string>& heldStopped) {
  auto record = LoadRecord(machine, name);
  if (!record) return record.error();
  if (auto done = CheckCopyable(machine); !done) return done.error();
  std::string snapshot = SnapshotRoot(machine, name);
  {
    if (auto live = DatabaseFile::Open(machine.DatabasePath(), DatabaseFile::kExisting)) {
      auto running = RunningServices(*live);
      if (!running.empty()) {
        std::string names = WideToUtf8(running.front());
        return MachineError{"the service " + names +
                            " is running on the machine: stop it first (zentris-machine sc stop " + names + ")"};
      }
    }
  }
  if (auto checked = CheckRecordedDrives(machine, *record); !checked) return checked.error();
  auto original = ReadWholeFile(snapshot + "/" + kOriginalConfig);
  if (!original) return MachineError{"the snapshot " + name + " is damaged (it has no " + kOriginalConfig + ")"};
  if (auto checked = CheckRecordedConfig(machine, *record, *original); !checked) return checked.error();

  // Everything is staged beside the machine first, so that a failure (a
  // full disk, say) or a kill leaves the machine as it was; then switched
  // in as one (restore_switch.h).
  if (auto done = PrepareStore(); !done) return done.error();
  auto lock = RestoreLock::Take(machine.Root());
  if (!lock) return lock.error();
  auto staged = StagedRestore::Begin(machine.Root(), name);
  if (!staged) return staged.error();
  for (const auto& [letter, folder] : record->drives) {
    if (auto added = staged->AddDrive(letter, HostFolder(machine, folder), CopiedDriveFolder(snapshot, letter)); !added)
      return added;
  }
  if (auto copied = BackupDatabase(snapshot + "/system.db", staged->Database()); !copied) return copied;
  {
    auto copy = DatabaseFile::Open(staged->Database(), DatabaseFile::kExisting);
    if (!copy) return copy.error();
    if (auto held = HoldServicesStopped(*copy, heldStopped, &record->info.runningServices); !held) return held;
  }
  if (auto added = staged->AddConfig(*original); !added) return added;
  return staged->SwitchIn();
}

Expected<void> DeleteSnapshot(const Machine& machine, const std::string& name) {
  if (!IsSnapshotName(name)) return MachineError{"'" + name + "' is no snapshot name: " + kSnapshotNameRule};
  // One that is damaged, or that its record has gone from, is deleted too.
  const std::string root = SnapshotRoot(machine, name);
  struct stat st {};
  if (lstat(root.c_str(), &st) != 0)
    return MachineError{"there is no snapshot " + name + " of the machine " + machine.Root()};
  if (!S_ISDIR(st.st_mode)) return RemoveTree(root);
  // Out of sight in one rename first, under the hidden name of a snapshot
  // being made: a delete killed half way leaves no half snapshot to restore
  // nor a name that cannot be used again, and the next create removes the
  // rest.
  auto hidden = NewDirectory(SnapshotsFolder(machine) + "/." + name + ".");
  if (!hidden) return hidden.error();
  if (rename(root.c_str(), hidden->c_str()) != 0) {
    MachineError failed{"cannot delete " + root + ": " + std::strerror(errno)};
    rmdir(hidden->c_str());
    return failed;
  }
  auto removed = RemoveTree(*hidden);
  // A create that ran meanwhile may have removed it first.
  if (!removed && lstat(hidden->c_str(), &st) != 0 && errno == ENOENT) return {};
  return removed;
}

}  // namespace platform::posix::machine_copy
