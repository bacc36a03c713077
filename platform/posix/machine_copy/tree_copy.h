// Host directory trees copied, emptied and swapped for whole-machine copies.
//
// A copy keeps each file's bytes, mode, modification time and extended
// attributes (user.DOSATTRIB holds the DOS attributes). A file's data is
// shared with the original through a reflink (FICLONE) where the file system
// can, else copied inside the kernel (copy_file_range). Symbolic links are
// copied as links, never followed; sockets, pipes and devices are left out.
//
// Failures come back as one line naming the host path and the reason.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "machine_admin/machine_error.h"

namespace platform::posix::machine_copy {

// How a copy holds its regular files.
enum class FileData {
  kCopied,  // files of its own (reflinked or copied)
  // Hard links to the originals, for a throwaway copy whose file layer makes
  // a file its own before anything opens or changes it (throwaway_copy.h);
  // a file that cannot be linked (another file system, too many links, a
  // link the host refuses) is copied.
  kLinked,
};

// A file of the source that a copy of kind kLinked links to, as it was
// just after the link was made.
struct LinkedFile {
  std::string host;  // in the source
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  struct timespec modified {};
};

// Told of each directory of the source as the copy reaches it, before its
// entries are read: open as `fromDir`, copied to the open `toDir` (-1 for a
// directory left out).
using DirectoryReached = std::function<void(const std::string& fromPath, int fromDir, int toDir)>;

// Copies the tree below `from` into the directory `to`, which is created and
// must not exist yet. Directories named in `leaveOut` (host paths; those
// that do not exist are ignored) are not copied, wherever they lie. With
// `linked`, a linked copy lists there the files it linked.
Expected<void> CopyTree(const std::string& from, const std::string& to, const std::vector<std::string>& leaveOut = {},
                        FileData data = FileData::kCopied, std::vector<LinkedFile>* linked = nullptr,
                        const DirectoryReached& reached = {});

// Copies the tree below `from` into the existing directory `to`, whose
// entries must not exist yet (an emptied directory, say).
Expected<void> CopyInto(const std::string& from, const std::string& to);

// Removes everything inside `directory`, keeping the directory itself.
Expected<void> EmptyDirectory(const std::string& directory);

// Removes `path` with everything below it; a missing path is no failure.
Expected<void> RemoveTree(const std::string& path);

// RemoveTree with the files of different directories unlinked by up to
// `threads` threads at once: a big tree goes in a fraction of the time.
Expected<void> RemoveTreeInParallel(const std::string& path, unsigned threads);
// The same for what is inside `directory`, which stays.
Expected<void> EmptyDirectoryInParallel(const std::string& directory, unsigned threads);

// True when `inner` is `outer` or lies below it (after resolving links).
bool IsWithin(const std::string& inner, const std::string& outer);

}  // namespace platform::posix::machine_copy
