// What a preview's copy records of each file it copied, so that comparing
// the copy with the machine after the run opens and hashes only the files
// that changed on either side since the copy was made, not the whole machine
// twice.
//
// A file counts as unchanged while its stamp (device, inode, size,
// modification and change times) is the one recorded. The change time moves
// on every write, truncation, chmod or attribute change and cannot be set
// back, so the stamp holds as long as no change can fall into the same clock
// tick as the recorded one: on the machine's side a file changed in the last
// seconds before the copy is not recorded; on the copy's side the copy waits
// until the file system's clock has passed the copy's last change time
// before anything else can write to it (AwaitClockPast).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <unordered_map>

namespace platform::posix::machine_copy {

struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified {};
  struct timespec changed {};

  static FileStamp Of(const struct stat& st);
  bool operator==(const FileStamp& other) const;
};

class CopyStamps {
 public:
  // Machine files changed in the last seconds are not recorded.
  CopyStamps();
  // Records machine files changed before `changedBefore` only.
  explicit CopyStamps(const struct timespec& changedBefore) : trustedBefore_(changedBefore) {}

  // A regular file copied from `sourcePath` (as stat'ed before it was read)
  // to `copyPath` (as it stands once its bytes and metadata are written),
  // with the DOS attributes both then have.
  void Record(const std::string& sourcePath, const struct stat& source, const std::string& copyPath,
              const struct stat& copy, std::uint32_t attributes);

  // The DOS attributes of the file at `path` (either side) when it was
  // recorded and `st` is still its recorded stamp: an attribute change moves
  // the change time too.
  std::optional<std::uint32_t> AttributesIfUnchanged(const std::string& path, const struct stat& st) const;
  // The machine's file that the copy's file `copyPath` was copied from.
  std::optional<std::string> SourceOf(const std::string& copyPath) const;

  // Waits until a file created in `folder` (on the copy's file system) gets a
  // change time later than every recorded copy's. Forgets every record when
  // that cannot be seen within a few seconds: everything is then hashed.
  void AwaitClockPast(const std::string& folder);

  std::size_t Size() const { return stamps_.size(); }

 private:
  struct Entry {
    FileStamp stamp;
    std::uint32_t attributes = 0;
    std::string source;  // for a copy's file: the path it was copied from
  };
  std::unordered_map<std::string, Entry> stamps_;
  struct timespec trustedBefore_ {};  // machine files changed since are not recorded
  struct timespec latestCopy_ {};
};

}  // namespace platform::posix::machine_copy
