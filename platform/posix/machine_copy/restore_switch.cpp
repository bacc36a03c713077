#include "restore_switch.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "database_copy.h"
#include "durable_steps.h"
#include "machine_admin/drive_folder.h"
#include "machine_admin/machine.h"
#include "machine_admin/snapshots.h"
#include "machine_copy.h"
#include "tree_copy.h"

namespace platform::posix::machine_copy {
namespace {

constexpr char kStagingPrefix[] = ".restore.";
constexpr char kFinishedSuffix[] = ".done";
constexpr char kSwitchRecord[] = "switch";
constexpr std::size_t kUniquePart = 6;  // mkdtemp's XXXXXX

MachineError Reason(const std::string& what, const std::string& path) {
  return MachineError{"cannot " + what + " " + path + ": " + std::strerror(errno)};
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string OldDriveFolder(const std::string& staging, char letter) {
  return staging + "/old/" + std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(letter))));
}

// A staging folder by its name: .restore.NAME.XXXXXX, with .done once its
// switch is finished. (.restore.XXXXXX, without a name, is what restores
// made before the switch record; the machine may be torn by those.)
struct StagingName {
  std::string snapshot;
  bool finished = false;
};

std::optional<StagingName> ParseStagingName(std::string_view name) {
  if (!name.starts_with(kStagingPrefix)) return std::nullopt;
  name.remove_prefix(std::strlen(kStagingPrefix));
  StagingName parsed;
  if (name.ends_with(kFinishedSuffix)) {
    parsed.finished = true;
    name.remove_suffix(std::strlen(kFinishedSuffix));
  }
  const std::size_t dot = name.rfind('.');
  const std::string_view unique = dot == std::string_view::npos ? name : name.substr(dot + 1);
  if (unique.size() != kUniquePart ||
      !std::all_of(unique.begin(), unique.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); })) {
    return std::nullopt;
  }
  if (dot != std::string_view::npos) {
    parsed.snapshot = std::string(name.substr(0, dot));
    if (!IsSnapshotName(parsed.snapshot)) return std::nullopt;
  }
  return parsed;
}

// The staging folders in the root: directories (never links) by their names.
std::vector<std::string> StagingFolders(const std::string& root) {
  std::vector<std::string> found;
  DIR* dir = opendir(root.c_str());
  if (!dir) return found;
  while (dirent* entry = readdir(dir)) {
    if (!ParseStagingName(entry->d_name)) continue;
    struct stat st {};
    const std::string path = root + "/" + entry->d_name;
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) found.push_back(entry->d_name);
  }
  closedir(dir);
  std::sort(found.begin(), found.end());
  return found;
}

// The switch record: the snapshot and each drive, one a line.
//   snapshot=NAME
//   drive=LETTER,swap|copy,DEVICE,INODE,HOST FOLDER
struct SwitchRecord {
  std::string snapshot;
  std::vector<StagedRestore::Drive> drives;
};

std::string FormatRecord(const SwitchRecord& record) {
  std::ostringstream out;
  out << "snapshot=" << record.snapshot << "\n";
  for (const auto& drive : record.drives) {
    out << "drive=" << drive.letter << "," << (drive.swapped ? "swap" : "copy") << "," << drive.device << ","
        << drive.inode << "," << drive.host << "\n";
  }
  return out.str();
}

template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

std::optional<SwitchRecord> ParseRecord(const std::string& text) {
  SwitchRecord record;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("snapshot=")) {
      record.snapshot = line.substr(std::strlen("snapshot="));
      continue;
    }
    if (!line.starts_with("drive=")) return std::nullopt;
    std::vector<std::string_view> fields;
    std::string_view rest = std::string_view(line).substr(std::strlen("drive="));
    for (int i = 0; i < 4; ++i) {
      const std::size_t comma = rest.find(',');
      if (comma == std::string_view::npos) return std::nullopt;
      fields.push_back(rest.substr(0, comma));
      rest.remove_prefix(comma + 1);
    }
    StagedRestore::Drive drive;
    if (fields[0].size() != 1 || rest.empty() || rest[0] != '/') return std::nullopt;
    drive.letter = fields[0][0];
    drive.host = std::string(rest);
    if (fields[1] != "swap" && fields[1] != "copy") return std::nullopt;
    drive.swapped = fields[1] == "swap";
    if (!ParseNumber(fields[2], drive.device) || !ParseNumber(fields[3], drive.inode)) return std::nullopt;
    record.drives.push_back(drive);
  }
  if (record.snapshot.empty()) return std::nullopt;
  return record;
}

// A record names host folders that its finish empties or swaps: each must be
// a drive the machine maps now and none of the machine's own folders, so
// that a record edited or damaged cannot turn the finish against anything
// else. (A restore stages only such drives, and the machine.conf it puts in
// place maps the same ones.)
Expected<void> CheckSwitchedDrives(const std::string& root, const std::string& recordPath, const SwitchRecord& record) {
  const std::string damaged = "the record " + recordPath + " of a restore is damaged: ";
  auto text = ReadWholeFile(root + "/machine.conf");
  if (!text) return Reason("read", root + "/machine.conf");
  Machine machine;
  if (auto parsed = Machine::Parse(root, *text, machine); !parsed) return parsed.error();
  for (const auto& drive : record.drives) {
    const std::string named = "it switches drive " + std::string(1, drive.letter) + ": at " + drive.host + ", which ";
    if (auto usable = CheckDriveFolder(root, drive.host); !usable) {
      return MachineError{damaged + named + usable.error().message};
    }
    const std::string resolved = ResolvedHostPath(drive.host);
    const auto& drives = machine.Config().drives;
    if (std::none_of(drives.begin(), drives.end(),
                     [&](const Drive& mapped) { return ResolvedHostPath(mapped.hostDirectory) == resolved; })) {
      return MachineError{damaged + named + "the machine does not map"};
    }
  }
  return {};
}

// A store written through SQLite's write-ahead log is on the disk once the
// log and the database are flushed.
Expected<void> FlushDatabase(const std::string& path) {
  for (const std::string& file : {path + "-wal", path}) {
    struct stat st {};
    if (stat(file.c_str(), &st) != 0) continue;
    if (HostStepFaulted("fsync", file)) return Reason("flush", file);
    UniqueFd fd(open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd || fsync(fd.Get()) != 0) return Reason("flush", file);
  }
  return {};
}

Expected<void> CopyStore(const std::string& from, const std::string& to) {
  if (auto copied = BackupDatabase(from, to); !copied) return copied;
  return FlushDatabase(to);
}

// A drive's folder given the files of `files`: emptied and copied into.
Expected<void> CopyDriveOver(const std::string& host, const std::string& files) {
  if (auto emptied = EmptyDirectory(host); !emptied) return emptied;
  if (auto copied = CopyInto(files, host); !copied) return copied;
  return FlushFileSystem(host);
}

bool IsStagedFolder(const std::string& host, const StagedRestore::Drive& drive) {
  struct stat st {};
  return lstat(host.c_str(), &st) == 0 && st.st_dev == drive.device && st.st_ino == drive.inode;
}

Expected<void> CopyConfig(const std::string& from, const std::string& to) {
  auto bytes = ReadWholeFile(from);
  if (!bytes) return Reason("read", from);
  return WriteFileDurably(to, *bytes);
}

// The switch, step after step; each step that is done already is left, so
// that the next command can run it again from wherever a kill stopped it.
Expected<void> SwitchForward(const std::string& root, const std::string& staging, const SwitchRecord& record) {
  if (auto copied = CopyStore(staging + "/system.db", root + "/system.db"); !copied) return copied;
  for (const auto& drive : record.drives) {
    const std::string staged = CopiedDriveFolder(staging, drive.letter);
    if (!drive.swapped) {
      if (auto copied = CopyDriveOver(drive.host, staged); !copied) return copied;
    } else if (!IsStagedFolder(drive.host, drive)) {
      if (auto swapped = ExchangeDurably(staged, drive.host); !swapped) return swapped;
    }
  }
  return CopyConfig(staging + "/machine.conf", root + "/machine.conf");
}

// The same steps back to the machine as it was, for a switch that failed.
Expected<void> SwitchBack(const std::string& root, const std::string& staging, const SwitchRecord& record) {
  for (const auto& drive : record.drives) {
    const std::string staged = CopiedDriveFolder(staging, drive.letter);
    if (!drive.swapped) {
      if (auto copied = CopyDriveOver(drive.host, OldDriveFolder(staging, drive.letter)); !copied) return copied;
    } else if (IsStagedFolder(drive.host, drive)) {
      if (auto swapped = ExchangeDurably(staged, drive.host); !swapped) return swapped;
    }
  }
  if (auto copied = CopyStore(staging + "/old.db", root + "/system.db"); !copied) return copied;
  if (auto copied = CopyConfig(staging + "/old.conf", root + "/machine.conf"); !copied) return copied;
  // Without its record the folder is one that never changed the machine.
  const std::string path = staging + "/" + kSwitchRecord;
  if (HostStepFaulted("unlink", path) || unlink(path.c_str()) != 0) return Reason("remove", path);
  return FlushDirectory(staging);
}

// A switched staging folder (holding the old files now) marked finished and
// removed; a leftover of the removal is no restore to complete.
void RemoveFinished(const std::string& staging) {
  const std::string finished = staging + kFinishedSuffix;
  if (RenameDurably(staging, finished)) (void)RemoveTree(finished);
}

// True when this file system swaps two names in one rename (tmpfs, ext4,
// xfs and btrfs do; some network file systems do not).
bool CanSwap(const std::string& staging) {
  const std::string first = staging + "/swap.1", second = staging + "/swap.2";
  bool swapped = mkdir(first.c_str(), 0700) == 0 && mkdir(second.c_str(), 0700) == 0 &&
                 renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0;
  rmdir(first.c_str());
  rmdir(second.c_str());
  return swapped;
}

}  // namespace

Expected<RestoreLock> RestoreLock::Take(const std::string& root) {
  UniqueFd fd(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return Reason("open", root);
  while (flock(fd.Get(), LOCK_EX) != 0) {
    if (errno != EINTR) return Reason("lock", root);
  }
  return RestoreLock(std::move(fd));
}

StagedRestore::StagedRestore(std::string root, std::string folder, std::string snapshot, bool canSwap)
    : root_(std::move(root)), folder_(std::move(folder)), snapshot_(std::move(snapshot)), canSwap_(canSwap) {}

StagedRestore::StagedRestore(StagedRestore&& other) noexcept
    : root_(std::move(other.root_)),
      folder_(std::exchange(other.folder_, std::string())),
      snapshot_(std::move(other.snapshot_)),
      canSwap_(other.canSwap_),
      switching_(other.switching_),
      drives_(std::move(other.drives_)) {}

StagedRestore::~StagedRestore() {
  if (!folder_.empty() && !switching_) (void)RemoveTree(folder_);
}

Expected<StagedRestore> StagedRestore::Begin(const std::string& root, const std::string& snapshot) {
  std::string folder = root + "/" + kStagingPrefix + snapshot + ".XXXXXX";
  if (HostStepFaulted("mkdir", folder) || !mkdtemp(folder.data())) return Reason("create", folder);
  StagedRestore staged(root, folder, snapshot, CanSwap(folder));
  for (const char* inner : {"/drives", "/old"}) {
    const std::string path = folder + inner;
    if (HostStepFaulted("mkdir", path) || mkdir(path.c_str(), 0755) != 0) return Reason("create", path);
  }
  return staged;
}

std::string StagedRestore::Database() const { return folder_ + "/system.db"; }

Expected<void> StagedRestore::AddDrive(char letter, const std::string& host, const std::string& files) {
  Drive drive{letter, host};
  struct stat st {};
  if (lstat(host.c_str(), &st) != 0) {
    // A drive folder that is not there is an empty drive: made now, so that
    // the switch has a folder to swap.
    if (HostStepFaulted("mkdir", host) || mkdir(host.c_str(), 0755) != 0) return Reason("create", host);
    if (auto flushed = FlushDirectory(ParentFolder(host)); !flushed) return flushed;
    if (lstat(host.c_str(), &st) != 0) return Reason("read", host);
  }
  struct stat parent {
  }, staging{};
  if (stat(ParentFolder(host).c_str(), &parent) != 0) return Reason("read", ParentFolder(host));
  if (stat(folder_.c_str(), &staging) != 0) return Reason("read", folder_);
  // One rename swaps two names on one file system, and not a mount point.
  drive.swapped = canSwap_ && S_ISDIR(st.st_mode) && st.st_dev == staging.st_dev && parent.st_dev == st.st_dev;
  const std::string staged = CopiedDriveFolder(folder_, letter);
  if (auto copied = CopyTree(files, staged); !copied) return copied;
  if (drive.swapped) {
    struct stat made {};
    if (stat(staged.c_str(), &made) != 0) return Reason("read", staged);
    drive.device = made.st_dev;
    drive.inode = made.st_ino;
  } else if (auto kept = CopyTree(host, OldDriveFolder(folder_, letter)); !kept) {
    return kept;
  }
  drives_.push_back(drive);
  return {};
}

Expected<void> StagedRestore::AddConfig(const std::string& snapshotConfig) {
  if (auto written = WriteFileDurably(folder_ + "/machine.conf", snapshotConfig); !written) return written;
  if (auto kept = CopyConfig(root_ + "/machine.conf", folder_ + "/old.conf"); !kept) return kept;
  return BackupDatabase(root_ + "/system.db", folder_ + "/old.db");
}

Expected<void> StagedRestore::SwitchIn() {
  // What is staged is on the disk before the record that relies on it.
  if (auto flushed = FlushFileSystem(folder_); !flushed) return flushed;
  const SwitchRecord record{snapshot_, drives_};
  if (auto written = WriteFileDurably(folder_ + "/" + kSwitchRecord, FormatRecord(record)); !written) return written;
  switching_ = true;
  auto switched = SwitchForward(root_, folder_, record);
  if (switched) {
    RemoveFinished(folder_);
    return {};
  }
  if (auto back = SwitchBack(root_, folder_, record); !back) {
    return MachineError{switched.error().message + "; going back failed too (" + back.error().message +
                        "): the next command of the machine completes the restore"};
  }
  (void)RemoveTree(folder_);
  return switched;
}

Expected<std::vector<std::string>> FinishInterruptedRestores(const std::string& root) {
  std::vector<std::string> done;
  if (StagingFolders(root).empty()) return done;  // the usual case: one look at the root
  auto lock = RestoreLock::Take(root);
  if (!lock) return lock.error();
  for (const auto& name : StagingFolders(root)) {
    const StagingName parsed = *ParseStagingName(name);
    const std::string staging = root + "/" + name;
    const std::string snapshot = " of snapshot " + parsed.snapshot;
    if (parsed.snapshot.empty()) {
      if (auto removed = RemoveTree(staging); !removed) return removed.error();
      done.push_back("removed " + staging + ", left by a restore of an earlier version");
      continue;
    }
    if (parsed.finished) {
      if (auto removed = RemoveTree(staging); !removed) return removed.error();
      done.push_back("removed what a finished restore" + snapshot + " left");
      continue;
    }
    auto text = ReadWholeFile(staging + "/" + kSwitchRecord);
    if (!text) {
      if (auto removed = RemoveTree(staging); !removed) return removed.error();
      done.push_back("rolled back an interrupted restore" + snapshot + ": it had not changed the machine");
      continue;
    }
    auto record = ParseRecord(*text);
    if (!record) return MachineError{"the record " + staging + "/" + kSwitchRecord + " of a restore is damaged"};
    if (auto checked = CheckSwitchedDrives(root, staging + "/" + kSwitchRecord, *record); !checked)
      return checked.error();
    if (auto switched = SwitchForward(root, staging, *record); !switched) {
      return MachineError{"cannot complete the interrupted restore of snapshot " + record->snapshot + ": " +
                          switched.error().message};
    }
    RemoveFinished(staging);
    done.push_back("completed an interrupted restore of snapshot " + record->snapshot);
  }
  return done;
}

}  // namespace platform::posix::machine_copy
