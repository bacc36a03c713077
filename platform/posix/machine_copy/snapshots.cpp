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
#include "machine_copy.h"
#include "machine_admin/drive_folder.h"
#include "platform/text.h"
#include "tree_copy.h"

namespace platform::posix::machine_copy {
namespace {

constexpr char kInfoFile[] = "snapshot.info";
constexpr char kOriginalConfig[] = "original.conf";

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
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
        return std::nullopt;
      }
      record.drives.emplace_back(value[0], value.substr(2));
    }
  }
  if (record.info.created.empty()) return std::nullopt;
  return record;
}

std::optional<Record> LoadRecord(const Machine& machine, const std::string& name, std::string& problem) {
  if (!IsSnapshotName(name)) {
    problem = "'" + name + "' is no snapshot name: " + kSnapshotNameRule;
    return std::nullopt;
  }
  auto text = ReadWholeFile(SnapshotRoot(machine, name) + "/" + kInfoFile);
  if (!text) {
    problem = "there is no snapshot " + name + " of the machine " + machine.Root();
    return std::nullopt;
  }
  auto record = ParseRecord(name, *text);
  if (!record) problem = "the snapshot " + name + " is damaged (its " + std::string(kInfoFile) + " cannot be read)";
  return record;
}

// A restore empties each drive's host folder: it writes only folders that
// the machine maps as drives now and that are none of the machine's own,
// whatever the record says, and refuses anything else before any change.
std::optional<std::string> CheckRecordedDrives(const Machine& machine, const Record& record) {
  const std::string damaged = "the snapshot " + record.info.name + " is damaged: ";
  std::vector<char> letters;
  for (const auto& [letter, folder] : record.drives) {
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    if (std::find(letters.begin(), letters.end(), upper) != letters.end()) {
      return damaged + "it records drive " + upper + ": twice";
    }
    letters.push_back(upper);
    const std::string host = HostFolder(machine, folder);
    if (folder.empty()) return damaged + "it maps drive " + upper + ": to no folder";
    if (auto problem = DriveFolderProblem(machine.Root(), host)) {
      return damaged + "it maps drive " + upper + ": to " + host + ", which " + *problem;
    }
    const std::string resolved = ResolvedHostPath(host);
    bool mapped = std::any_of(machine.Config().drives.begin(), machine.Config().drives.end(),
                              [&](const Drive& drive) { return ResolvedHostPath(drive.hostDirectory) == resolved; });
    if (mapped) continue;
    if (!IsWithin(host, machine.Root())) {
      return std::string("the snapshot ") + record.info.name + " maps drive " + upper + ": to " + host +
             ", outside the machine, which the machine no longer maps";
    }
    return damaged + "it maps drive " + upper + ": to " + host + ", which the machine does not map";
  }
  return std::nullopt;
}

// A new directory beside `near` with a name that no other process takes.
std::optional<std::string> NewDirectory(const std::string& pattern, std::string& problem) {
  std::string path = pattern + "XXXXXX";
  if (!mkdtemp(path.data())) {
    problem = "cannot create " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  return path;
}

// The machine's database with every table in place, so that a snapshot
// always holds a whole store.
std::optional<std::string> PrepareStore() {
  try {
    registry::RegistryDatabase();
    RequireServiceTables();
  } catch (const DatabaseError& e) {
    return std::string(e.what());
  }
  return std::nullopt;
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

std::optional<SnapshotInfo> ReadSnapshot(const Machine& machine, const std::string& name, std::string& problem) {
  auto record = LoadRecord(machine, name, problem);
  if (!record) return std::nullopt;
  return record->info;
}

std::optional<std::string> CreateSnapshot(const Machine& machine, const std::string& name, SnapshotInfo& info) {
  if (!IsSnapshotName(name)) return "'" + name + "' is no snapshot name: " + kSnapshotNameRule;
  std::string root = SnapshotRoot(machine, name);
  struct stat st{};
  if (lstat(root.c_str(), &st) == 0) return "a snapshot " + name + " exists already (delete it first)";
  if (auto problem = CheckCopyable(machine)) return problem;
  if (auto problem = PrepareStore()) return problem;
  if (mkdir(SnapshotsFolder(machine).c_str(), 0755) != 0 && errno != EEXIST) {
    return "cannot create " + SnapshotsFolder(machine) + ": " + std::strerror(errno);
  }
  auto original = ReadWholeFile(machine.ConfigPath());
  if (!original) return "cannot read " + machine.ConfigPath();

  // Built under a hidden name and renamed when whole: a failed or broken-off
  // snapshot never shows up as one.
  std::string problem;
  auto partial = NewDirectory(SnapshotsFolder(machine) + "/." + name + ".", problem);
  if (!partial) return problem;
  std::string copy = *partial + "/machine";
  Record record;
  record.info.name = name;
  record.info.created = NowText();
  CopyOutcome outcome;
  std::optional<std::string> failed =
      CopyMachine(machine, copy, CopiedServices::kAsRecorded, outcome, {SnapshotsFolder(machine)});
  if (!failed) {
    record.info.runningServices = outcome.runningOnOriginal;
    for (const auto& drive : machine.Config().drives) {
      record.drives.emplace_back(drive.letter, RecordedFolder(machine, drive.hostDirectory));
    }
    failed = ReplaceFile(copy + "/" + kOriginalConfig, *original);
  }
  if (!failed) failed = ReplaceFile(copy + "/" + kInfoFile, FormatRecord(record));
  if (!failed && rename(copy.c_str(), root.c_str()) != 0) {
    failed = "cannot create " + root + ": " + std::strerror(errno);
  }
  RemoveTree(*partial);
  if (failed) return failed;
  info = record.info;
  return std::nullopt;
}

std::optional<std::string> ListSnapshots(const Machine& machine, std::vector<SnapshotInfo>& snapshots) {
  DIR* dir = opendir(SnapshotsFolder(machine).c_str());
  if (!dir) {
    if (errno == ENOENT) return std::nullopt;
    return "cannot read " + SnapshotsFolder(machine) + ": " + std::strerror(errno);
  }
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    if (IsSnapshotName(entry->d_name)) names.push_back(entry->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    std::string ignored;
    if (auto record = LoadRecord(machine, name, ignored)) snapshots.push_back(record->info);
  }
  return std::nullopt;
}

std::optional<std::string> RestoreSnapshot(const Machine& machine, const std::string& name,
                                           std::vector<std::u16string>& heldStopped) {
  std::string problem;
  auto record = LoadRecord(machine, name, problem);
  if (!record) return problem;
  if (auto refused = CheckCopyable(machine)) return refused;
  std::string snapshot = SnapshotRoot(machine, name);
  {
    DatabaseFile live(machine.DatabasePath(), DatabaseFile::kExisting);
    if (live.Ok()) {
      auto running = RunningServices(live);
      if (!running.empty()) {
        std::string names = WideToUtf8(running.front());
        return "the service " + names + " is running on the machine: stop it first (zentris-machine sc stop " +
               names + ")";
      }
    }
  }
  if (auto damaged = CheckRecordedDrives(machine, *record)) return damaged;
  auto original = ReadWholeFile(snapshot + "/" + kOriginalConfig);
  if (!original) return "the snapshot " + name + " is damaged (it has no " + kOriginalConfig + ")";

  // Everything is prepared beside the machine first, so that a failure
  // (a full disk, say) leaves the machine as it was.
  auto staging = NewDirectory(machine.Root() + "/.restore.", problem);
  if (!staging) return problem;
  std::optional<std::string> failed;
  std::string database = *staging + "/system.db";
  if (mkdir((*staging + "/drives").c_str(), 0755) != 0) failed = "cannot create " + *staging + "/drives";
  for (const auto& [letter, folder] : record->drives) {
    if (failed) break;
    failed = CopyTree(CopiedDriveFolder(snapshot, letter), CopiedDriveFolder(*staging, letter));
  }
  if (!failed) failed = BackupDatabase(snapshot + "/system.db", database);
  if (!failed) {
    DatabaseFile copy(database, DatabaseFile::kExisting);
    failed = copy.Ok() ? HoldServicesStopped(copy, heldStopped, &record->info.runningServices) : copy.Problem();
  }
  // Then the machine: its database online (its processes see the change as
  // one transaction), its drives swapped in, its machine.conf.
  if (!failed) failed = BackupDatabase(database, machine.DatabasePath());
  for (const auto& [letter, folder] : record->drives) {
    if (failed) break;
    failed = ReplaceContents(HostFolder(machine, folder), CopiedDriveFolder(*staging, letter));
  }
  if (!failed) failed = ReplaceFile(machine.ConfigPath(), *original);
  RemoveTree(*staging);
  return failed;
}

std::optional<std::string> DeleteSnapshot(const Machine& machine, const std::string& name) {
  std::string problem;
  if (!LoadRecord(machine, name, problem)) return problem;
  return RemoveTree(SnapshotRoot(machine, name));
}

}  // namespace platform::posix::machine_copy
