#include "toolkit/files/directory_tree.h"

#include "platform/files.h"
#include "platform/unique_handle.h"
#include "toolkit/files/file_path.h"
#include "toolkit/setup/message_sink.h"

namespace files {
namespace {

using setup::kLevelDetail;
using setup::Report;

// Keeps the process without critical-error dialogs while it lives, and
// gives the caller's error mode back.
class QuietErrorMode {
 public:
  QuietErrorMode() : saved_(platform::SetErrorMode(platform::kSemFailCriticalErrors)) {}
  ~QuietErrorMode() { platform::SetErrorMode(saved_); }
  QuietErrorMode(const QuietErrorMode&) = delete;
  QuietErrorMode& operator=(const QuietErrorMode&) = delete;

 private:
  std::uint32_t saved_;
};

bool Refused(std::u16string_view path) {
  if (path.size() < 3) return true;
  if (path.find(u"\\\\") != std::u16string_view::npos) return true;
  if (platform::GetDriveType(path.substr(0, 3)) != platform::kDriveFixed) return true;
  return !FilePath(path, kStyleDrivePath).IsValid();
}

// Whether one entry of a directory being removed may go (and is gone when it
// was a file or a sub-directory and the flags allow that).
bool Accepted(const std::u16string& directory, const platform::FindData& entry, int flags) {
  const std::u16string& name = entry.fileName;
  if (name == u"." || name == u"..") return true;
  if (entry.fileAttributes & platform::kFileAttributeSystem) {
    Report(kLevelDetail,
           u"FileSystem : Unable to delete directory '%s' - path contains system file '%s'",
           directory, name);
    return false;
  }
  std::u16string inner = FilePath(directory, kStyleDrivePath).Append(name).Text();
  if (entry.fileAttributes & platform::kFileAttributeDirectory) {
    if (flags & RemoveRecursive) return RemovePath(inner, flags) == 1;
    Report(kLevelDetail,
           u"FileSystem : Unable to delete directory '%s' - path still contains sub-directories",
           directory);
    return false;
  }
  if (flags & RemoveRecursive) return RemovePath(inner, 1) == 1;
  Report(kLevelDetail, u"FileSystem : Unable to delete directory '%s' - path still contains files",
         directory);
  return false;
}

}  // namespace

int CreateDirectoryTree(std::u16string_view path) {
  if (Refused(path)) return 0;
  std::size_t rootEnd = path.find(u'\\');
  std::u16string built(path.substr(0, rootEnd + 1));
  std::u16string_view rest = path.substr(rootEnd + 1);
  for (;;) {
    std::size_t slash = rest.find(u'\\');
    built.append(rest.substr(0, slash == std::u16string_view::npos ? rest.size() : slash + 1));
    if (!platform::CreateDirectory(built)) {
      platform::Status status = platform::GetLastError();
      if (status != platform::kAlreadyExists) {
        Report(kLevelDetail, u"FileSystem: Unable to create '%s' - %d", built, status);
        return 0;
      }
    }
    if (slash == std::u16string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  Report(kLevelDetail, u"FileSystem: Created '%s'", path);
  return 1;
}

int RemovePath(std::u16string_view path, int flags) {
  QuietErrorMode quiet;
  std::u16string target(path);
  if (FileExists(target)) {
    if (platform::DeleteFile(target)) {
      Report(kLevelDetail, u"FileSystem : Deleted file '%s'", target);
      return 1;
    }
    Report(kLevelDetail, u"FileSystem : Unable to delete file '%s' - %d", target,
           platform::GetLastError());
    return 0;
  }
  if (!DirectoryExists(target)) return 0;

  bool refused = false;
  {
    platform::FindData entry;
    platform::UniqueFind listing(
        platform::FindFirstFile(FilePath(target, kStyleDrivePath).Append(u"*").Text(), &entry));
    if (!listing) {
      // Nothing can be known about what the directory holds: it stays, and
      // that is a failure, not a deletion.
      Report(kLevelDetail, u"FileSystem : Unable to delete directory '%s' - %d", target,
             platform::GetLastError());
      return 0;
    }
    do {
      if (!Accepted(target, entry, flags)) refused = true;
    } while (!refused && platform::FindNextFile(listing.Get(), &entry));
  }
  if (refused) return 0;
  if (platform::RemoveDirectory(target)) {
    Report(kLevelDetail, u"FileSystem : Deleted directory '%s'", target);
    return 1;
  }
  Report(kLevelDetail, u"FileSystem : Unable to delete directory '%s' - %d", target,
         platform::GetLastError());
  return 0;
}

}  // namespace files
