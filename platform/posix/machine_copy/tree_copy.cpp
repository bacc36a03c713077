#include "tree_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include "../files/host_file_copy.h"
#include "durable_steps.h"
#include "machine_admin/copy_count.h"
#include "parallel_for.h"
#include "unique_fd.h"

namespace platform::posix::machine_copy {
namespace {

// The entries of an open directory, read through a descriptor of its own.
class Listing {
 public:
  explicit Listing(int dirFd) {
    UniqueFd copy(dup(dirFd));
    if (copy && (dir_ = fdopendir(copy.Get()))) copy.Release();
  }
  ~Listing() {
    if (dir_) closedir(dir_);
  }
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;
  DIR* get() const { return dir_; }

 private:
  DIR* dir_ = nullptr;
};

MachineError Reason(const std::string& what, const std::string& path) {
  return MachineError{what + " " + path + ": " + std::strerror(errno)};
}

constexpr unsigned kLinkingThreads = 4;

struct Identity {
  dev_t device;
  ino_t inode;
};

class TreeCopier {
 public:
  TreeCopier(const std::vector<std::string>& leaveOut, FileData data, DirectoryReached reached = {})
      : data_(data), reached_(std::move(reached)) {
    for (const auto& path : leaveOut) {
      struct stat st {};
      if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) leaveOut_.push_back({st.st_dev, st.st_ino});
    }
  }

  Expected<void> CopyDirectory(int fromDir, int toDir, const std::string& fromPath, const std::string& toPath) {
    if (reached_) reached_(fromPath, fromDir, toDir);
    Listing listing(fromDir);
    DIR* dir = listing.get();
    if (!dir) return Reason("cannot read the directory", fromPath);
    LinkJob links{fromPath, toPath, {}, {}};
    errno = 0;
    while (dirent* entry = readdir(dir)) {
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      if (data_ == FileData::kLinked && entry->d_type == DT_REG) {
        links.names.emplace_back(name);  // linked by Finish, with the other directories' files
      } else if (auto done = CopyEntry(fromDir, toDir, name, fromPath + "/" + name, toPath + "/" + name); !done) {
        return done;
      }
      errno = 0;
    }
    if (errno != 0) return Reason("cannot read the directory", fromPath);
    if (!links.names.empty()) linkJobs_.push_back(std::move(links));
    return {};
  }

  // What a copy of linked files left to the end: the links of every
  // directory, made by several threads at once, then the directories' mode
  // and times, children before their parents.
  Expected<void> Finish() {
    std::mutex guard;
    std::optional<MachineError> failure;
    ParallelFor(linkJobs_.size(), kLinkingThreads, [&](std::size_t at) {
      auto done = LinkAll(linkJobs_[at]);
      if (done) return true;
      std::lock_guard<std::mutex> lock(guard);
      if (!failure) failure = done.error();
      return false;
    });
    if (failure) return *failure;
    for (auto& job : linkJobs_) {
      for (auto& file : job.linked) linkedHere_.push_back(std::move(file));
    }
    for (const auto& directory : directoriesLeft_) {
      UniqueFd from(open(directory.fromPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      UniqueFd to(open(directory.toPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!from) return Reason("cannot open the directory", directory.fromPath);
      if (!to) return Reason("cannot open the directory", directory.toPath);
      if (auto done = CopyMetadata(from.Get(), to.Get(), directory.st, directory.toPath); !done) return done;
    }
    return {};
  }

  Expected<void> CopyEntry(int fromDir, int toDir, const char* name, const std::string& fromPath,
                           const std::string& toPath) {
    struct stat st {};
    if (fstatat(fromDir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Reason("cannot read", fromPath);
    if (S_ISDIR(st.st_mode)) {
      if (IsLeftOut(st)) {
        if (reached_) reached_(fromPath, -1, -1);
        return {};
      }
      if (HostStepFaulted("mkdir", toPath) || mkdirat(toDir, name, 0700) != 0) {
        return Reason("cannot create the directory", toPath);
      }
      UniqueFd from(openat(fromDir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      UniqueFd to(openat(toDir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!from) return Reason("cannot open the directory", fromPath);
      if (!to) return Reason("cannot open the directory", toPath);
      if (auto done = CopyDirectory(from.Get(), to.Get(), fromPath, toPath); !done) return done.error();
      // Mode and times last: a read-only directory is filled first, and
      // filling it would change its modification time.
      if (data_ == FileData::kLinked) {
        directoriesLeft_.push_back({fromPath, toPath, st});  // its links are made at the end
        return {};
      }
      return CopyMetadata(from.Get(), to.Get(), st, toPath);
    }
    if (S_ISREG(st.st_mode)) {
      // A listing without entry types leaves a file to be linked here.
      if (data_ == FileData::kLinked && linkat(fromDir, name, toDir, name, 0) == 0) {
        NoteLinked(toDir, name, fromPath, linkedHere_);
        return {};
      }
      auto copied = CopyFile(fromDir, toDir, name, st, fromPath, toPath);
      if (copied) CountCopiedFile(static_cast<std::uint64_t>(st.st_size));
      return copied;
    }
    if (S_ISLNK(st.st_mode)) return CopyLink(fromDir, toDir, name, st, fromPath, toPath);
    return {};  // sockets, pipes and devices are no part of a machine
  }

  std::vector<LinkedFile> TakeLinked() { return std::move(linkedHere_); }

 private:
  bool IsLeftOut(const struct stat& st) const {
    for (const auto& id : leaveOut_) {
      if (id.device == st.st_dev && id.inode == st.st_ino) return true;
    }
    return false;
  }

  struct LinkJob {
    std::string fromPath;
    std::string toPath;
    std::vector<std::string> names;  // of regular files
    std::vector<LinkedFile> linked;  // those linked
  };
  // The linked file as it is now (the link shares its inode).
  static void NoteLinked(int toDir, const char* name, std::string fromPath, std::vector<LinkedFile>& linked) {
    struct stat st {};
    if (fstatat(toDir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    linked.push_back({std::move(fromPath), static_cast<std::uint64_t>(st.st_ino),
                      static_cast<std::uint64_t>(st.st_size), st.st_mtim});
  }

  struct DirectoryLeft {
    std::string fromPath;
    std::string toPath;
    struct stat st;
  };

  // Links the files of one directory; a file the host will not link
  // (another file system, too many links, a link it refuses) is copied.
  static Expected<void> LinkAll(LinkJob& job) {
    UniqueFd from(open(job.fromPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    UniqueFd to(open(job.toPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!from) return Reason("cannot open the directory", job.fromPath);
    if (!to) return Reason("cannot open the directory", job.toPath);
    for (const auto& name : job.names) {
      if (linkat(from.Get(), name.c_str(), to.Get(), name.c_str(), 0) == 0) {
        NoteLinked(to.Get(), name.c_str(), job.fromPath + "/" + name, job.linked);
        continue;
      }
      const std::string fromPath = job.fromPath + "/" + name;
      struct stat st {};
      if (fstatat(from.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) continue;  // gone since the listing: no part of the copy
        return Reason("cannot read", fromPath);
      }
      if (!S_ISREG(st.st_mode)) continue;  // replaced since the listing by what a copy leaves out
      auto copied = CopyFile(from.Get(), to.Get(), name.c_str(), st, fromPath, job.toPath + "/" + name);
      if (!copied) return copied;
      CountCopiedFile(static_cast<std::uint64_t>(st.st_size));
    }
    return {};
  }

  static Expected<void> CopyFile(int fromDir, int toDir, const char* name, const struct stat& st,
                                 const std::string& fromPath, const std::string& toPath) {
    UniqueFd from(openat(fromDir, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!from) return Reason("cannot open", fromPath);
    if (HostStepFaulted("create", toPath)) return Reason("cannot create", toPath);
    UniqueFd to(openat(toDir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!to) return Reason("cannot create", toPath);
    if (st.st_size > 0 && ioctl(to.Get(), FICLONE, from.Get()) != 0) {
      if (auto done = CopyData(from.Get(), to.Get(), fromPath, toPath); !done) return done.error();
    }
    return CopyMetadata(from.Get(), to.Get(), st, toPath);
  }

  static Expected<void> CopyData(int from, int to, const std::string& fromPath, const std::string& toPath) {
    HostCopyFailure failed;
    if (CopyHostFileData(from, to, failed)) return {};
    if (failed.step == HostCopyFailure::kRead) return Reason("cannot read", fromPath);
    if (failed.step == HostCopyFailure::kWrite) return Reason("cannot write", toPath);
    return Reason("cannot copy " + fromPath + " to", toPath);
  }

  // Extended attributes, mode and times of an open file or directory.
  static Expected<void> CopyMetadata(int from, int to, const struct stat& st, const std::string& toPath) {
    HostCopyFailure failed;
    if (CopyHostFileMetadata(from, to, st, failed)) return {};
    if (failed.step == HostCopyFailure::kMode) return Reason("cannot set the mode of", toPath);
    if (failed.step == HostCopyFailure::kTimes) return Reason("cannot set the times of", toPath);
    return Reason("cannot set the attribute " + failed.attribute + " of", toPath);
  }

  static Expected<void> CopyLink(int fromDir, int toDir, const char* name, const struct stat& st,
                                 const std::string& fromPath, const std::string& toPath) {
    std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
    ssize_t size = readlinkat(fromDir, name, target.data(), target.size());
    if (size < 0) return Reason("cannot read the link", fromPath);
    target.resize(static_cast<std::size_t>(size));
    if (HostStepFaulted("symlink", toPath) || symlinkat(target.c_str(), toDir, name) != 0) {
      return Reason("cannot create the link", toPath);
    }
    return {};
  }

  std::vector<Identity> leaveOut_;
  FileData data_;
  DirectoryReached reached_;
  std::vector<LinkJob> linkJobs_;
  std::vector<LinkedFile> linkedHere_;          // linked by CopyEntry, not by a job
  std::vector<DirectoryLeft> directoriesLeft_;  // children before their parents
};

// Removes the entries of an open directory, depth first.
Expected<void> EmptyOpenDirectory(int dirFd, const std::string& path) {
  // A directory without write permission could keep its entries.
  fchmod(dirFd, S_IRWXU);
  Listing listing(dirFd);
  DIR* dir = listing.get();
  if (!dir) return Reason("cannot read the directory", path);
  std::vector<std::pair<std::string, bool>> entries;  // name, is a directory
  errno = 0;
  while (dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    struct stat st {};
    if (fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    entries.emplace_back(entry->d_name, S_ISDIR(st.st_mode));
    errno = 0;
  }
  for (const auto& [name, isDirectory] : entries) {
    std::string child = path + "/" + name;
    if (isDirectory) {
      UniqueFd inner(openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!inner) return Reason("cannot open the directory", child);
      if (auto done = EmptyOpenDirectory(inner.Get(), child); !done) return done.error();
    }
    if (HostStepFaulted("unlink", child)) return Reason("cannot remove", child);
    if (unlinkat(dirFd, name.c_str(), isDirectory ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT) {
      return Reason("cannot remove", child);
    }
  }
  return {};
}

std::string Resolved(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  std::string out = real ? real : path;
  std::free(real);
  return out;
}

}  // namespace

Expected<void> CopyTree(const std::string& from, const std::string& to, const std::vector<std::string>& leaveOut,
                        FileData data, std::vector<LinkedFile>* linked, const DirectoryReached& reached) {
  UniqueFd source(open(from.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!source) return Reason("cannot open the directory", from);
  struct stat st {};
  if (fstat(source.Get(), &st) != 0) return Reason("cannot read", from);
  if (HostStepFaulted("mkdir", to) || mkdir(to.c_str(), 0700) != 0) return Reason("cannot create the directory", to);
  UniqueFd target(open(to.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!target) return Reason("cannot open the directory", to);
  std::vector<std::string> excluded = leaveOut;
  excluded.push_back(to);  // a copy placed inside its own source
  TreeCopier copier(excluded, data, reached);
  if (auto done = copier.CopyDirectory(source.Get(), target.Get(), from, to); !done) return done.error();
  if (auto done = copier.Finish(); !done) return done.error();
  if (linked) {
    for (auto& file : copier.TakeLinked()) linked->push_back(std::move(file));
  }
  if (fchmod(target.Get(), st.st_mode & 07777) != 0) return Reason("cannot set the mode of", to);
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  futimens(target.Get(), times);
  return {};
}

Expected<void> CopyInto(const std::string& from, const std::string& to) {
  UniqueFd source(open(from.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  UniqueFd target(open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!source) return Reason("cannot open the directory", from);
  if (!target) return Reason("cannot open the directory", to);
  TreeCopier copier({}, FileData::kCopied);
  return copier.CopyDirectory(source.Get(), target.Get(), from, to);
}

Expected<void> EmptyDirectory(const std::string& directory) {
  UniqueFd dir(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return Reason("cannot open the directory", directory);
  struct stat st {};
  fstat(dir.Get(), &st);
  auto emptied = EmptyOpenDirectory(dir.Get(), directory);
  fchmod(dir.Get(), st.st_mode & 07777);
  return emptied;
}

Expected<void> RemoveTree(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return Reason("cannot read", path);
  }
  if (S_ISDIR(st.st_mode)) {
    UniqueFd dir(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir) return Reason("cannot open the directory", path);
    if (auto done = EmptyOpenDirectory(dir.Get(), path); !done) return done.error();
    if (rmdir(path.c_str()) != 0) return Reason("cannot remove", path);
    return {};
  }
  if (unlink(path.c_str()) != 0) return Reason("cannot remove", path);
  return {};
}

namespace {

// Every directory below `path` (and it), parents before their children;
// each is made writable so that its entries can go.
Expected<void> ListDirectories(const std::string& path, std::vector<std::string>& directories) {
  directories.push_back(path);
  for (std::size_t at = 0; at < directories.size(); ++at) {
    const std::string directory = directories[at];
    UniqueFd fd(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return Reason("cannot open the directory", directory);
    fchmod(fd.Get(), S_IRWXU);
    Listing listing(fd.Get());
    if (!listing.get()) return Reason("cannot read the directory", directory);
    while (dirent* entry = readdir(listing.get())) {
      if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      struct stat st {};
      if (fstatat(fd.Get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
        directories.push_back(directory + "/" + entry->d_name);
      }
    }
  }
  return {};
}

// The names of a directory's entries that are no directories.
Expected<std::vector<std::string>> FilesOf(const std::string& directory) {
  UniqueFd fd(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return Reason("cannot open the directory", directory);
  Listing listing(fd.Get());
  if (!listing.get()) return Reason("cannot read the directory", directory);
  std::vector<std::string> names;
  while (dirent* entry = readdir(listing.get())) {
    if (entry->d_type == DT_DIR) continue;
    names.emplace_back(entry->d_name);
  }
  return names;
}

// Some of the files of one directory, to be unlinked by one thread: a big
// directory is shared out, as the unlinks in one directory run side by side.
struct UnlinkBatch {
  const std::string* directory;
  const std::vector<std::string>* names;
  std::size_t begin;
  std::size_t end;
};

constexpr std::size_t kBatchSize = 512;

Expected<void> Unlink(const UnlinkBatch& batch) {
  UniqueFd fd(open(batch.directory->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return Reason("cannot open the directory", *batch.directory);
  for (std::size_t at = batch.begin; at < batch.end; ++at) {
    const std::string& name = (*batch.names)[at];
    if (unlinkat(fd.Get(), name.c_str(), 0) != 0 && errno != ENOENT && errno != EISDIR) {
      return Reason("cannot remove", *batch.directory + "/" + name);
    }
  }
  return {};
}

enum class Top { kRemoved, kKept };

Expected<void> RemoveInParallel(const std::string& path, unsigned threads, Top top) {
  std::vector<std::string> directories;
  if (auto listed = ListDirectories(path, directories); !listed) return listed;
  std::mutex failureGuard;
  std::optional<MachineError> failure;
  auto fail = [&](const MachineError& error) {
    std::lock_guard<std::mutex> lock(failureGuard);
    if (!failure) failure = error;
  };
  std::vector<std::vector<std::string>> files(directories.size());
  ParallelFor(directories.size(), threads, [&](std::size_t at) {
    auto names = FilesOf(directories[at]);
    if (names) {
      files[at] = std::move(*names);
    } else {
      fail(names.error());
    }
    return true;  // the other directories are listed all the same
  });
  std::vector<UnlinkBatch> batches;
  for (std::size_t at = 0; at < directories.size(); ++at) {
    for (std::size_t begin = 0; begin < files[at].size(); begin += kBatchSize) {
      batches.push_back({&directories[at], &files[at], begin, std::min(begin + kBatchSize, files[at].size())});
    }
  }
  ParallelFor(batches.size(), threads, [&](std::size_t at) {
    if (auto done = Unlink(batches[at]); !done) fail(done.error());
    return true;  // the other files are removed all the same
  });
  if (failure) return *failure;
  // Children before their parents; whatever is left (an entry that came
  // meanwhile) is taken by the plain removal.
  for (auto it = directories.rbegin(); it != directories.rend(); ++it) {
    if (top == Top::kKept && it + 1 == directories.rend()) break;
    if (rmdir(it->c_str()) != 0 && errno != ENOENT) return top == Top::kKept ? EmptyDirectory(path) : RemoveTree(path);
  }
  return {};
}

}  // namespace

Expected<void> RemoveTreeInParallel(const std::string& path, unsigned threads) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || threads < 2) return RemoveTree(path);
  return RemoveInParallel(path, threads, Top::kRemoved);
}

Expected<void> EmptyDirectoryInParallel(const std::string& directory, unsigned threads) {
  struct stat st {};
  if (lstat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || threads < 2) return EmptyDirectory(directory);
  return RemoveInParallel(directory, threads, Top::kKept);
}

bool IsWithin(const std::string& inner, const std::string& outer) {
  std::string a = Resolved(inner);
  std::string b = Resolved(outer);
  if (b == "/") return true;
  return a == b || a.rfind(b + "/", 0) == 0;
}

}  // namespace platform::posix::machine_copy
