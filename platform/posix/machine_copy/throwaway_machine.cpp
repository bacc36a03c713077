#include "machine_admin/throwaway_machine.h"

#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "../services/process_identity.h"
#include "copied_services.h"
#include "database_content.h"
#include "database_file.h"
#include "directory_watch.h"
#include "machine_admin/snapshots.h"
#include "machine_copy.h"
#include "parallel_for.h"
#include "platform/machine.h"
#include "platform/services.h"
#include "platform/status.h"
#include "platform/text.h"
#include "platform/unique_handle.h"
#include "preview_links.h"
#include "registry_changes.h"
#include "tree_copy.h"

namespace platform::posix::machine_copy {
namespace {

constexpr char kPrefix[] = ".preview.";
constexpr auto kStartWait = std::chrono::seconds(30);
constexpr auto kKillWait = std::chrono::seconds(5);
constexpr auto kSettleWait = std::chrono::seconds(30);
constexpr unsigned kRemovalThreads = 4;
constexpr unsigned kLookingThreads = 4;

// Polls the service until it is in `state` or has stopped.
std::uint32_t AwaitState(ScHandle service, std::uint32_t state, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  ServiceStatus status;
  for (;;) {
    if (!QueryServiceStatus(service, &status)) return 0;
    if (status.currentState == state || status.currentState == kServiceStopped) return status.currentState;
    if (std::chrono::steady_clock::now() > deadline) return status.currentState;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The processes (other than this one) that run on the machine at `root`:
// those whose environment names it.
std::vector<pid_t> ProcessesOf(const std::string& root) {
  std::vector<pid_t> found;
  const std::string marker = std::string("ZENTRIS_MACHINE=") + root;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    if (*end != '\0' || pid <= 0 || pid == getpid()) continue;
    auto environment = ReadWholeFile(std::string("/proc/") + entry->d_name + "/environ");
    if (!environment) continue;
    for (std::size_t at = 0; at < environment->size();) {
      std::size_t stop = environment->find('\0', at);
      if (stop == std::string::npos) stop = environment->size();
      if (environment->compare(at, stop - at, marker) == 0) {
        found.push_back(static_cast<pid_t>(pid));
        break;
      }
      at = stop + 1;
    }
  }
  closedir(proc);
  return found;
}

// Ends every process that runs on the machine at `root`; a copy is only
// removed once nothing can write to it any more.
void EndProcessesOf(const std::string& root) {
  auto deadline = std::chrono::steady_clock::now() + kKillWait;
  for (;;) {
    std::vector<pid_t> alive;
    for (pid_t pid : ProcessesOf(root)) {
      if (IdentityOf(pid)) alive.push_back(pid);  // a zombie has ended already
    }
    if (alive.empty() || std::chrono::steady_clock::now() > deadline) return;
    for (pid_t pid : alive) kill(pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Copies left by previews that were killed before they could clean up.
void RemoveStaleCopies(const std::string& machineRoot) {
  DIR* dir = opendir(machineRoot.c_str());
  if (!dir) return;
  std::vector<std::string> stale;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.rfind(kPrefix, 0) != 0) continue;
    char* end = nullptr;
    long pid = std::strtol(name.c_str() + std::strlen(kPrefix), &end, 10);
    if (*end != '.' || pid <= 0) continue;
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) continue;  // its preview still runs
    stale.push_back(machineRoot + "/" + name);
  }
  closedir(dir);
  for (const auto& folder : stale) {
    EndProcessesOf(folder + "/machine");
    (void)RemoveTree(folder);  // one that cannot go now is tried again by the next preview
  }
}

// The host folder of a directory of the copy, by its Windows path ("C:\\Temp").
std::string CopyFolderOf(const std::string& copyRoot, const std::u16string& windowsPath) {
  std::string folder = CopiedDriveFolder(copyRoot, static_cast<char>(windowsPath.at(0)));
  for (char c : WideToUtf8(windowsPath.substr(2))) folder += c == '\\' ? '/' : c;
  return folder;
}

std::string StatusText(Status status) { return "status " + std::to_string(static_cast<std::uint32_t>(status)); }

}  // namespace

Expected<std::unique_ptr<ThrowawayMachine>> ThrowawayMachine::Make(const Machine& machine) {
  RemoveStaleCopies(machine.Root());
  std::unique_ptr<ThrowawayMachine> copy(new ThrowawayMachine());
  copy->originalRoot_ = machine.Root();
  copy->original_ = machine;  // `machine` goes once the copy is selected
  std::string folder = machine.Root() + "/" + kPrefix + std::to_string(getpid()) + ".XXXXXX";
  if (!mkdtemp(folder.data())) return MachineError{"cannot create " + folder + ": " + std::strerror(errno)};
  copy->folder_ = folder;
  copy->root_ = folder + "/machine";
  // Watched from before the copy is taken: a comparison that finds it
  // unchanged reads only what the copy changed.
  struct stat st {};
  if (stat(machine.DatabasePath().c_str(), &st) == 0) {
    auto watch = RegistryWatch::Begin(machine.DatabasePath());
    if (!watch) {
      (void)RemoveTree(folder);
      copy->removed_ = true;
      return watch.error();
    }
    copy->watch_ = std::make_unique<RegistryWatch>(std::move(*watch));
  }
  CopyOutcome outcome;
  // The drives' files are linked, not copied: the copy's file layer makes a
  // file its own before anything of the copy opens or changes it.
  // Each directory is watched on both sides before its entries are linked.
  copy->directories_ = std::make_unique<DirectoryWatch>();
  DirectoryWatch& directories = *copy->directories_;
  auto reached = [&directories, &copy = *copy](const std::u16string& windowsPath, int fromDir, int toDir) {
    const std::u16string folded = UpperCase(windowsPath);
    const std::size_t separator = folded.rfind(u'\\');
    const std::string inCopy = toDir < 0 ? "" : CopyFolderOf(copy.root_, windowsPath);
    directories.Add(folded, separator == std::u16string::npos ? u"" : folded.substr(0, separator), fromDir, inCopy);
    copy.copyFolders_.emplace(folded, inCopy);
  };
  if (auto copied = CopyMachine(machine, copy->root_, CopiedServices::kStopped, outcome, {SnapshotsFolder(machine)},
                                FileData::kLinked, reached);
      !copied) {
    (void)RemoveTree(folder);  // the copy's own failure is the one to report
    copy->removed_ = true;
    return copied.error();
  }
  if (auto confined = ConfineLinks(machine, copy->root_, copy->links_); !confined) {
    (void)RemoveTree(folder);  // the failure to confine is the one to report
    copy->removed_ = true;
    return confined.error();
  }
  // The copy's directories are watched from now on, before anything runs in it.
  copy->directories_->CopyMade();
  platform::SelectMachine(copy->root_);
  if (auto failed = platform::PrepareMachine()) {
    (void)copy->Remove();
    return MachineError{*failed};
  }
  copy->borrowed_ = std::move(outcome.linkedFiles);
  copy->StartServices(outcome.runningOnOriginal);
  return copy;
}

void ThrowawayMachine::StartServices(const std::vector<std::u16string>& names) {
  UniqueServiceHandle manager(OpenSCManager(std::nullopt, std::nullopt, kScManagerConnect));
  for (const auto& name : names) {
    // Each handle is closed at once: an open one would keep a service that
    // the run deletes alive.
    UniqueServiceHandle service(OpenService(manager.Get(), name, kServiceStart | kServiceQueryStatus));
    if (!service || !StartService(service.Get())) {
      notStarted_.emplace_back(name, StatusText(GetLastError()));
      continue;
    }
    std::uint32_t state = AwaitState(service.Get(), kServiceRunning, kStartWait);
    if (state == kServiceRunning) {
      started_.push_back(name);
    } else {
      notStarted_.emplace_back(name, state == kServiceStopped ? "it stopped again" : "it did not report running");
    }
  }
}

void ThrowawayMachine::SettleServices() const {
  auto deadline = std::chrono::steady_clock::now() + kSettleWait;
  while (std::chrono::steady_clock::now() < deadline) {
    auto store = DatabaseFile::Open(root_ + "/system.db", DatabaseFile::kExisting);
    if (!store || PendingServices(*store).empty()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

Expected<void> ThrowawayMachine::Remove() {
  if (removed_) return {};
  removed_ = true;
  if (directories_) directories_->Stop();  // what the removal does is no change to note
  // Whatever the copy's services would still do is thrown away with it:
  // their processes are ended, not asked to stop.
  EndProcessesOf(root_);
  // What is left of a removal begun early is removed below, with the rest.
  if (earlyRemoval_.valid()) (void)earlyRemoval_.get();
  platform::SelectMachine(originalRoot_);
  return RemoveTreeInParallel(folder_, kRemovalThreads);
}

std::vector<std::u16string> ThrowawayMachine::ChangedOnMachine() const {
  std::vector<char> changed(borrowed_.size(), 0);  // one flag each: the threads write apart
  ParallelFor(borrowed_.size(), kLookingThreads, [&](std::size_t at) {
    const LinkedFile& file = borrowed_[at];
    struct stat st {};
    changed[at] = lstat(file.host.c_str(), &st) != 0 || static_cast<std::uint64_t>(st.st_ino) != file.inode ||
                  static_cast<std::uint64_t>(st.st_size) != file.size || st.st_mtim.tv_sec != file.modified.tv_sec ||
                  st.st_mtim.tv_nsec != file.modified.tv_nsec;
    return true;
  });
  std::vector<std::u16string> paths;
  for (std::size_t at = 0; at < borrowed_.size(); ++at) {
    if (!changed[at]) continue;
    auto path = original_.WindowsPathOf(borrowed_[at].host);
    paths.push_back(path ? *path : platform::Utf8ToWide(borrowed_[at].host));
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

Expected<void> ThrowawayMachine::ReadForComparison(MachineContent& machineContent, MachineContent& copyContent,
                                                   bool countsOnly) {
  directories_->Stop();
  ComparisonScope scope;
  scope.filesOnOneSideRead = !countsOnly;
  scope.unchangedDirectory = [this](const std::u16string& folded) { return directories_->Unchanged(folded); };
  if (!watch_) {
    return ReadMachinesToCompare(originalRoot_, ServiceReading::kLive, machineContent, root_, ServiceReading::kLive,
                                 copyContent, scope);
  }
  // The registry and the services first, while the copy's processes still
  // run as the run left them; then the processes are ended, and what the
  // comparison leaves unread of the copy goes while the drives are read.
  auto registries = ReadRegistries(machineContent, copyContent);
  if (!registries) return registries;
  EndProcessesOf(root_);
  std::vector<std::string> unread;
  for (const auto& folded : directories_->TopsUnchanged()) {
    if (auto found = copyFolders_.find(folded); found != copyFolders_.end()) unread.push_back(found->second);
  }
  earlyRemoval_ = std::async(std::launch::async, [unread] {
    for (const auto& folder : unread) {
      if (auto emptied = EmptyDirectoryInParallel(folder, kRemovalThreads); !emptied) return emptied;
    }
    return Expected<void>();
  });
  scope.drivesOnly = true;
  return ReadMachinesToCompare(originalRoot_, ServiceReading::kLive, machineContent, root_, ServiceReading::kLive,
                               copyContent, scope);
}

namespace {

void ForgetDatabaseParts(MachineContent& content) {
  content.keys.clear();
  content.values.clear();
  content.services.clear();
}

}  // namespace

Expected<void> ThrowawayMachine::ReadRegistries(MachineContent& machineContent, MachineContent& copyContent) const {
  auto copyDatabase = DatabaseFile::Open(root_ + "/system.db", DatabaseFile::kExisting);
  if (!copyDatabase) return copyDatabase.error();
  std::optional<KeyIds> changed;
  auto copyNarrowed = ReadDatabaseContent(*copyDatabase, ServiceReading::kLive, copyContent,
                                          [&](const DatabaseFile& db) -> Expected<std::optional<KeyIds>> {
                                            auto keys = ChangedKeys(db);
                                            if (keys) changed = *keys;
                                            return keys;
                                          });
  if (!copyNarrowed) return copyNarrowed.error();
  if (*copyNarrowed) {
    auto machineNarrowed = ReadDatabaseContent(watch_->Database(), ServiceReading::kLive, machineContent,
                                               [&](const DatabaseFile&) -> Expected<std::optional<KeyIds>> {
                                                 auto unchanged = watch_->Unchanged();
                                                 if (!unchanged) return unchanged.error();
                                                 return *unchanged ? changed : std::nullopt;
                                               });
    if (!machineNarrowed) return machineNarrowed.error();
    if (*machineNarrowed) return {};
    // Another process changed the machine's registry: both are read whole.
    ForgetDatabaseParts(copyContent);
    if (auto read = ReadDatabaseContent(*copyDatabase, ServiceReading::kLive, copyContent); !read) return read.error();
    return {};
  }
  if (auto read = ReadDatabaseContent(watch_->Database(), ServiceReading::kLive, machineContent); !read) {
    return read.error();
  }
  return {};
}

void ThrowawayMachine::ShowMachineTargets(MachineContent& copyContent) const {
  machine_copy::ShowMachineTargets(links_, copyContent);
}

// A destructor has nowhere to report a failed removal; the next preview
// deletes what is left (RemoveStaleCopies).
ThrowawayMachine::~ThrowawayMachine() { (void)Remove(); }

}  // namespace platform::posix::machine_copy
