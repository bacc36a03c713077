#include "toolkit/package/temporary_file.h"

#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/text.h"
#include "toolkit/package/member_batch.h"
#include "toolkit/package/run_record.h"

namespace package {
namespace {
constexpr std::u16string_view kPrefix = u"~zs";
constexpr std::uint32_t kNumbers = 0x10000;  // GetTempFileName's names: the low 16 bits, 0 excluded

bool Taken(const std::u16string& path) { return platform::GetFileAttributes(path) != platform::kInvalidFileAttributes; }

// Where the search for a free name starts: from the clock, as
// GetTempFileName's own search does, unless files made here still wait to be
// moved: then after the last name taken. They were all made within a few
// ticks, and starting from the clock again would walk past each of them:
// a search per file as long as the batch waiting.
//
// While they wait, the names that follow are written into the run's record
// ahead, as many as a batch holds in one entry, so that a file made under
// one of them writes no entry of its own (and the record is flushed twice a
// batch, not once a file); those left over are released once no file waits.
constexpr std::uint32_t kRecordedAhead = MemberBatch::kMaxStaged;

struct NameSearch {
  std::mutex mutex;
  std::uint32_t next = 0;
  std::size_t waiting = 0;             // files made and not yet moved or deleted
  std::unordered_set<std::u16string> ahead;  // recorded, not yet made
  const RunRecord* aheadIn = nullptr;  // the record that names them
};

NameSearch& Search() {
  static NameSearch search;
  return search;
}

// Whether the full form of `path` may end in a name that begins with the
// prefix. Making the full form strips trailing periods and blanks and takes
// "." and ".." away, but never changes the start of a last name that holds
// anything else.
bool MayNameWithPrefix(std::u16string_view path) {
  const std::size_t separator = path.find_last_of(u"\\/:");
  const std::u16string_view name = path.substr(separator == std::u16string_view::npos ? 0 : separator + 1);
  if (name.find_first_not_of(u". ") == std::u16string_view::npos) return true;
  return name.size() >= kPrefix.size() && platform::EqualsIgnoreCase(name.substr(0, kPrefix.size()), kPrefix);
}

std::u16string NameOf(std::u16string_view directory, std::uint32_t number) {
  std::u16string path;
  if (platform::GetTempFileName(directory, kPrefix, number % kNumbers, &path) == 0) return {};
  return path;
}

// Records `path` before its file is made: already done when it was recorded
// ahead, else in one entry with the names after it. A name recorded ahead
// that another's file holds is released by its failed try; were the run
// killed before it, the next run keeps that file, which is older than the
// record.
void Record(NameSearch& search, std::u16string_view directory, const std::u16string& path, std::uint32_t number) {
  RunRecord* record = RunRecord::Current();
  if (record != search.aheadIn) search.ahead.clear();
  if (search.ahead.erase(path)) return;
  std::vector<std::u16string> names{path};
  if (record && search.waiting > 0) {
    for (std::uint32_t more = 1; names.size() < kRecordedAhead && more < kNumbers; ++more) {
      if ((number + more) % kNumbers == 0) continue;
      std::u16string name = NameOf(directory, number + more);
      if (name.empty()) break;
      search.ahead.insert(name);
      names.push_back(std::move(name));
    }
    search.aheadIn = record;
  }
  if (record) record->AddTemporaryFiles(names);
}

// Takes the names GetTempFileName would try and records each in the run's
// record before it creates the file: a run killed at any moment leaves no
// temporary file that its record does not name. The target's own name is
// never taken. The file stays open: the copy writes it through the handle
// that made it.
std::u16string Create(std::u16string_view directory, std::u16string_view avoid, OwnedFile& file) {
  // Every name tried begins with the prefix: a target whose full name does
  // not is never among them.
  const bool mayMeetAvoided = MayNameWithPrefix(avoid);
  const std::u16string avoided = mayMeetAvoided ? platform::GetFullPathName(avoid) : std::u16string();
  NameSearch& search = Search();
  std::lock_guard lock(search.mutex);
  std::uint32_t number = search.waiting == 0 ? platform::GetTickCount() : search.next;
  for (std::uint32_t tried = 0; tried < kNumbers; ++tried, ++number) {
    if (number % kNumbers == 0) continue;
    std::u16string path = NameOf(directory, number);
    if (path.empty()) return {};
    if (mayMeetAvoided && platform::EqualsIgnoreCase(platform::GetFullPathName(path), avoided)) continue;
    Record(search, directory, path, number);
    // CREATE_NEW finds a name that is taken (80) without a look of its own.
    file = OwnedFile(path, platform::kGenericRead | platform::kGenericWrite, 0, platform::kCreateNew);
    if (file.IsOpen()) {
      search.next = number + 1;
      ++search.waiting;
      return path;
    }
    const platform::Status status = platform::GetLastError();
    ReleaseTemporaryFile(path);
    // Taken by a file, or by a directory (which refuses the open with 5).
    if (status != platform::kFileExists && !(status == platform::kAccessDenied && Taken(path))) return {};
  }
  return {};
}

// A file made by Create no longer waits; with none waiting, the names
// recorded ahead are released.
void NoLongerWaiting() {
  NameSearch& search = Search();
  std::lock_guard lock(search.mutex);
  if (search.waiting > 0) --search.waiting;
  if (search.waiting > 0 || search.ahead.empty()) return;
  RunRecord* record = RunRecord::Current();
  if (record && record == search.aheadIn) {
    const std::vector<std::u16string> names(search.ahead.begin(), search.ahead.end());
    record->ReleaseTemporaryFiles(names);
  }
  search.ahead.clear();
}
}  // namespace

TemporaryFile::TemporaryFile(std::u16string_view directory, std::u16string_view avoid) {
  path_ = Create(directory, avoid, file_);
}

TemporaryFile::~TemporaryFile() { Delete(); }

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : path_(std::exchange(other.path_, {})), file_(std::move(other.file_)) {}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
  if (this != &other) {
    Delete();
    path_ = std::exchange(other.path_, {});
    file_ = std::move(other.file_);
  }
  return *this;
}

void TemporaryFile::Delete() {
  file_.Close();
  if (IsCreated() && platform::DeleteFile(path_)) ReleaseTemporaryFile(path_);
  Forget();
}

void TemporaryFile::Release() {
  if (IsCreated()) ReleaseTemporaryFile(path_);
  Forget();
}

void TemporaryFile::Disown() { Forget(); }

void TemporaryFile::Forget() {
  if (IsCreated()) NoLongerWaiting();
  path_.clear();
}

}  // namespace package
