#include "directory_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace platform::posix::machine_copy {
namespace {

// Every change of a directory's entries or of the directory itself; reads
// and opens are no change.
constexpr std::uint32_t kChanges = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE |
                                   IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

DirectoryWatch::DirectoryWatch()
    : machineFd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      copyFd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      stopFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (machineFd_ < 0 || copyFd_ < 0 || stopFd_ < 0) allChanged_ = true;
}

DirectoryWatch::~DirectoryWatch() {
  Stop();
  if (stopFd_ >= 0) close(stopFd_);
}

void DirectoryWatch::Add(const std::u16string& folded, const std::u16string& parentFolded, int machineDir,
                         const std::string& copyFolder) {
  std::lock_guard<std::mutex> lock(guard_);
  if (allChanged_) return;
  if (!parents_.emplace(folded, parentFolded).second || copyFolder.empty()) {
    // Two directories of one Windows name, or one left out of the copy: the
    // comparison must see them.
    changed_.insert(folded);
    changed_.insert(parentFolded);
    return;
  }
  // Through the descriptor: the very directory that is being copied, even
  // if its path has been given to another since.
  const int wd =
      inotify_add_watch(machineFd_, ("/proc/self/fd/" + std::to_string(machineDir)).c_str(), kChanges | IN_ONLYDIR);
  if (wd < 0) {
    allChanged_ = true;  // out of watches: nothing can be known unchanged
    return;
  }
  NoteWatch(machineWatches_, wd, folded);
  copyFolders_.emplace_back(folded, copyFolder);
}

void DirectoryWatch::CopyMade() {
  std::lock_guard<std::mutex> lock(guard_);
  if (allChanged_ || reader_.joinable()) return;
  for (const auto& [folded, folder] : copyFolders_) {
    const int wd = inotify_add_watch(copyFd_, folder.c_str(), kChanges | IN_ONLYDIR | IN_DONT_FOLLOW);
    if (wd < 0) {
      allChanged_ = true;
      return;
    }
    NoteWatch(copyWatches_, wd, folded);
  }
  reader_ = std::thread([this] { ReadUntilStopped(); });
}

// The same descriptor twice is one directory reached twice (a bind mount).
void DirectoryWatch::NoteWatch(std::unordered_map<int, std::u16string>& watches, int wd, const std::u16string& folded) {
  auto [at, added] = watches.emplace(wd, folded);
  if (!added) {
    changed_.insert(at->second);
    changed_.insert(folded);
  }
}

void DirectoryWatch::Stop() {
  if (stopped_) return;
  stopped_ = true;
  if (reader_.joinable()) {
    const std::uint64_t one = 1;
    if (write(stopFd_, &one, sizeof one) != static_cast<ssize_t>(sizeof one)) {
      std::lock_guard<std::mutex> lock(guard_);
      allChanged_ = true;
    }
    reader_.join();
    Read(machineFd_, true);
    Read(copyFd_, true);
  } else {
    std::lock_guard<std::mutex> lock(guard_);
    allChanged_ = true;  // the copy was never made whole
  }
  // The watches go with their descriptors: removing the copy, say, costs
  // no events.
  for (int* fd : {&machineFd_, &copyFd_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  std::lock_guard<std::mutex> lock(guard_);
  // A change below a directory is a change of its subtree.
  std::vector<std::u16string> pending(changed_.begin(), changed_.end());
  while (!pending.empty()) {
    auto parent = parents_.find(pending.back());
    pending.pop_back();
    if (parent != parents_.end() && changed_.insert(parent->second).second) pending.push_back(parent->second);
  }
}

bool DirectoryWatch::Unchanged(const std::u16string& folded) const {
  if (!stopped_ || allChanged_) return false;
  return parents_.count(folded) != 0 && changed_.count(folded) == 0;
}

std::vector<std::u16string> DirectoryWatch::TopsUnchanged() const {
  std::vector<std::u16string> tops;
  if (!stopped_ || allChanged_) return tops;
  for (const auto& [folded, parent] : parents_) {
    if (Unchanged(folded) && !Unchanged(parent)) tops.push_back(folded);
  }
  return tops;
}

void DirectoryWatch::ReadUntilStopped() {
  for (;;) {
    pollfd fds[] = {{machineFd_, POLLIN, 0}, {copyFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      std::lock_guard<std::mutex> lock(guard_);
      allChanged_ = true;
      return;
    }
    if (fds[2].revents != 0) return;
    if (fds[0].revents != 0) Read(machineFd_, true);
    if (fds[1].revents != 0) Read(copyFd_, true);
  }
}

void DirectoryWatch::Read(int fd, bool counted) {
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0 && errno != EAGAIN && counted) {
        std::lock_guard<std::mutex> lock(guard_);
        allChanged_ = true;
      }
      return;
    }
    if (!counted) continue;
    std::lock_guard<std::mutex> lock(guard_);
    auto& watches = fd == machineFd_ ? machineWatches_ : copyWatches_;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) {
        allChanged_ = true;  // events were lost
        continue;
      }
      // IN_IGNORED and IN_UNMOUNT: the directory went, its watch with it.
      if (!(event->mask & (kChanges | IN_IGNORED | IN_UNMOUNT))) continue;
      if (auto watched = watches.find(event->wd); watched != watches.end()) {
        changed_.insert(watched->second);
        watches.erase(watched);
        inotify_rm_watch(fd, event->wd);  // its IN_IGNORED finds it gone
      }
    }
  }
}

}  // namespace platform::posix::machine_copy
