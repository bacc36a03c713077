// The directories of a machine and of its throwaway copy that nothing has
// changed since the copy was made, known through inotify: a comparison of
// the two need not walk a subtree unchanged on both sides, whose entries
// are the same host files (or copies of them) on both.
//
// Each directory is watched on both sides as the copy reaches it, before
// its entries are read: the machine's from then on, the copy's once the
// copy is whole (what making it did to its own directories is dropped).
// Any event but a read marks the directory changed: an entry made, removed,
// renamed, written or given other attributes, or the directory itself
// changed, moved or removed. A watch that cannot be set, or events that
// overflow the kernel's queue, leave every directory changed. A directory
// found changed is watched no more: its further events would tell nothing.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace platform::posix::machine_copy {

class DirectoryWatch {
 public:
  DirectoryWatch();
  ~DirectoryWatch();
  DirectoryWatch(const DirectoryWatch&) = delete;
  DirectoryWatch& operator=(const DirectoryWatch&) = delete;

  // Watches a directory of the machine, open as `machineDir`, by its folded
  // Windows path ("C:\PROGRAM FILES") and that of its parent (empty for a
  // drive's root); `copyFolder` is its copy ("" when it is left out).
  void Add(const std::u16string& folded, const std::u16string& parentFolded, int machineDir,
           const std::string& copyFolder);

  // The copy is whole: its directories are watched from now on (before,
  // only the copy's own making changed them).
  void CopyMade();

  // Stops watching. Afterwards Unchanged() answers for good.
  void Stop();

  // Whether nothing below the directory (it included) changed on either
  // side: false for a directory never watched.
  bool Unchanged(const std::u16string& folded) const;
  // The unchanged directories whose parents changed (or that have none):
  // the tops of the subtrees a comparison leaves unread.
  std::vector<std::u16string> TopsUnchanged() const;

 private:
  // Takes the events queued on `fd`; those not `counted` are dropped.
  void Read(int fd, bool counted);
  void ReadUntilStopped();
  void NoteWatch(std::unordered_map<int, std::u16string>& watches, int wd, const std::u16string& folded);

  int machineFd_ = -1;
  int copyFd_ = -1;
  int stopFd_ = -1;
  std::thread reader_;
  bool stopped_ = false;

  std::mutex guard_;  // for what the reader marks
  bool allChanged_ = false;
  std::unordered_map<int, std::u16string> machineWatches_;  // by watch descriptor
  std::unordered_map<int, std::u16string> copyWatches_;
  std::unordered_map<std::u16string, std::u16string> parents_;       // folded path -> its parent's
  std::vector<std::pair<std::u16string, std::string>> copyFolders_;  // folded path, copy's folder
  std::unordered_set<std::u16string> changed_;                       // with every parent, once stopped
};

}  // namespace platform::posix::machine_copy
