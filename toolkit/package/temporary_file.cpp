#include "toolkit/package/temporary_file.h"

#include <atomic>
#include <utility>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/text.h"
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
struct NameSearch {
  std::atomic<std::uint32_t> next{0};
  std::atomic<std::size_t> waiting{0};  // files made and not yet moved or deleted
};

NameSearch& Search() {
  static NameSearch search;
  return search;
}

// Takes the names GetTempFileName would try and records each in the run's
// record before it creates the file: a run killed at any moment leaves no
// temporary file that its record does not name. The target's own name is
// never taken. The file stays open: the copy writes it through the handle
// that made it.
std::u16string Create(std::u16string_view directory, std::u16string_view avoid, OwnedFile& file) {
  const std::u16string avoided = platform::GetFullPathName(avoid);
  NameSearch& search = Search();
  std::uint32_t number = search.waiting.load() == 0 ? platform::GetTickCount() : search.next.load();
  for (std::uint32_t tried = 0; tried < kNumbers; ++tried, ++number) {
    const std::uint32_t unique = number % kNumbers;
    if (unique == 0) continue;
    std::u16string path;
    if (platform::GetTempFileName(directory, kPrefix, unique, &path) == 0) return {};
    if (platform::EqualsIgnoreCase(platform::GetFullPathName(path), avoided)) continue;
    RecordTemporaryFile(path);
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
  if (IsCreated()) --Search().waiting;
  path_.clear();
}

}  // namespace package
