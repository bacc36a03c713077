#include "copy_stamps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "unique_fd.h"

namespace platform::posix::machine_copy {
namespace {

// Covers file systems that keep change times in whole seconds (or two).
constexpr time_t kCoarsestTick = 2;
constexpr auto kClockWait = std::chrono::seconds(3);

bool Before(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

}  // namespace

FileStamp FileStamp::Of(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim}; }

bool FileStamp::operator==(const FileStamp& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
         changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
}

CopyStamps::CopyStamps() {
  // The coarse clock is the one file times are taken from; a change made
  // after this moment gets a change time at or after it.
  clock_gettime(CLOCK_REALTIME_COARSE, &trustedBefore_);
  trustedBefore_.tv_sec -= kCoarsestTick;
}

void CopyStamps::Record(const std::string& sourcePath, const struct stat& source, const std::string& copyPath,
                        const struct stat& copy, std::uint32_t attributes) {
  if (!Before(source.st_ctim, trustedBefore_)) return;  // a change in the same tick could follow unseen
  stamps_[sourcePath] = {FileStamp::Of(source), attributes, {}};
  stamps_[copyPath] = {FileStamp::Of(copy), attributes, sourcePath};
  if (Before(latestCopy_, copy.st_ctim)) latestCopy_ = copy.st_ctim;
}

std::optional<std::uint32_t> CopyStamps::AttributesIfUnchanged(const std::string& path, const struct stat& st) const {
  auto found = stamps_.find(path);
  if (found == stamps_.end() || !(found->second.stamp == FileStamp::Of(st))) return {};
  return found->second.attributes;
}

std::optional<std::string> CopyStamps::SourceOf(const std::string& copyPath) const {
  auto found = stamps_.find(copyPath);
  if (found == stamps_.end() || found->second.source.empty()) return {};
  return found->second.source;
}

void CopyStamps::AwaitClockPast(const std::string& folder) {
  if (stamps_.empty()) return;
  const std::string probe = folder + "/.clock";
  UniqueFd fd(open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  bool passed = false;
  auto deadline = std::chrono::steady_clock::now() + kClockWait;
  while (fd && std::chrono::steady_clock::now() < deadline) {
    struct stat st {};
    if (futimens(fd.Get(), nullptr) != 0 || fstat(fd.Get(), &st) != 0) break;
    if ((passed = Before(latestCopy_, st.st_ctim))) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (fd) unlink(probe.c_str());
  if (!passed) stamps_.clear();
}

}  // namespace platform::posix::machine_copy
