// FindFirstFile, FindNextFile and FindClose: a listing is read whole when it
// is opened, so later changes to the directory do not disturb it.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "../kernel_objects.h"
#include "dos_attributes.h"
#include "fault.h"
#include "host_files.h"
#include "platform/files.h"
#include "platform/text.h"
#include "wildcard.h"

namespace platform {
namespace {

class Listing : public posix::KernelObject {
 public:
  explicit Listing(std::vector<FindData> entries) : entries_(std::move(entries)) {}
  bool ClosedByCloseHandle() const override { return false; }
  bool Next(FindData* data) {
    if (next_ >= entries_.size()) return false;
    *data = entries_[next_++];
    return true;
  }

 private:
  std::vector<FindData> entries_;
  std::size_t next_ = 0;
};

FindData Describe(const std::string& host, const struct stat& st, std::u16string name) {
  FindData data;
  data.fileAttributes = posix::ReportedAttributes(host, st);
  data.creationTime = posix::FileTimeOf(st.st_ctim);
  data.lastAccessTime = posix::FileTimeOf(st.st_atim);
  data.lastWriteTime = posix::FileTimeOf(st.st_mtim);
  if (!S_ISDIR(st.st_mode)) {
    auto size = static_cast<std::uint64_t>(st.st_size);
    data.fileSizeHigh = static_cast<std::uint32_t>(size >> 32);
    data.fileSizeLow = static_cast<std::uint32_t>(size);
  }
  data.fileName = std::move(name);
  return data;
}

}  // namespace

Handle FindFirstFile(std::u16string_view fileName, FindData* findData) {
  if (posix::Faulted(u"FindFirstFile", fileName)) return kInvalidHandleValue;
  auto located = posix::Locate(fileName, true);
  if (!located) return kInvalidHandleValue;
  bool endsWithSeparator = !fileName.empty() && (fileName.back() == u'\\' || fileName.back() == u'/');
  if (located->windows.components.empty() || endsWithSeparator) {
    SetLastError(kFileNotFound);
    return kInvalidHandleValue;
  }
  // A pattern's last name as written: the trailing period of "*." is part of
  // it (the path's normalization would drop it); a plain name is the one found.
  std::u16string pattern = located->windows.components.back();
  std::u16string_view written = fileName.substr(fileName.find_last_of(u"\\/") + 1);
  if (posix::HasWildcard(written)) pattern = written;
  std::string directory = posix::HostParent(located->host);
  bool atRoot = located->windows.components.size() == 1;

  struct stat dirStat{};
  if (!posix::HostStat(directory, &dirStat) || !S_ISDIR(dirStat.st_mode)) {
    SetLastError(kPathNotFound);
    return kInvalidHandleValue;
  }
  DIR* dir = opendir(directory.c_str());
  if (!dir) {
    SetLastError(posix::StatusFromErrno(errno));
    return kInvalidHandleValue;
  }
  std::vector<FindData> entries;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::u16string wide = Utf8ToWide(name);
    if (!posix::MatchesPattern(pattern, wide)) continue;
    std::string host = directory + "/" + name;
    struct stat st{};
    if (!posix::HostStat(host, &st)) continue;  // a dangling link
    entries.push_back(Describe(host, st, std::move(wide)));
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(), [](const FindData& a, const FindData& b) {
    return UpperCase(a.fileName) < UpperCase(b.fileName);
  });
  if (!atRoot) {
    std::vector<FindData> dots;
    struct stat parentStat{};
    std::string parent = posix::HostParent(directory);
    if (posix::MatchesPattern(pattern, u".")) dots.push_back(Describe(directory, dirStat, u"."));
    if (posix::MatchesPattern(pattern, u"..") && posix::HostStat(parent, &parentStat)) {
      dots.push_back(Describe(parent, parentStat, u".."));
    }
    entries.insert(entries.begin(), dots.begin(), dots.end());
  }
  if (entries.empty()) {
    SetLastError(kFileNotFound);
    return kInvalidHandleValue;
  }
  auto listing = std::make_unique<Listing>(std::move(entries));
  listing->Next(findData);
  SetLastError(kSuccess);
  return posix::RegisterObject(std::move(listing));
}

bool FindNextFile(Handle find, FindData* findData) {
  auto* listing = posix::LookupObject<Listing>(find);
  if (!listing) return false;
  if (!listing->Next(findData)) return posix::Fail(kNoMoreFiles);
  return true;
}

bool FindClose(Handle find) {
  if (!posix::LookupObject<Listing>(find)) return false;
  posix::UnregisterObject(find).reset();
  return true;
}

}  // namespace platform
