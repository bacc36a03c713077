#include "saved_name_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "machine_gate.h"
#include "word_hash.h"

namespace platform::posix {
namespace {

// The layout's name and version: a file of another layout is never read.
constexpr char kMagic[8] = {'Z', 'N', 'A', 'M', 'E', 'I', 'X', '1'};

enum Field : std::size_t {
  kTotalLength,
  kDevice,
  kInode,
  kModifiedSeconds,
  kModifiedNanoseconds,
  kChangedSeconds,
  kChangedNanoseconds,
  kSize,
  kLinks,
  kListedSeconds,
  kListedNanoseconds,
  kFlags,
  kDirectoryLength,
  kNameCount,
  kNamesLength,
  kFieldCount
};
constexpr std::uint64_t kAmbiguousFlag = 1;
constexpr std::size_t kHeaderBytes = sizeof kMagic + kFieldCount * sizeof(std::uint64_t);
constexpr std::size_t kChecksumBytes = sizeof(std::uint64_t);

constexpr std::int64_t kNanosecondsPerSecond = 1000000000;

std::int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * kNanosecondsPerSecond + t.tv_nsec;
}

// How long a file system's clock may show one time: a tick of the kernel's
// coarse clock, which stamps file times, twice over (and 20 ms at the
// least); two seconds when the stamp has no fraction of a second (FAT keeps
// even seconds, old ext inodes whole ones).
std::int64_t BlurOf(const DirectoryStamp& stamp) {
  if (stamp.modified.tv_nsec == 0 && stamp.changed.tv_nsec == 0) return 2 * kNanosecondsPerSecond + 20000000;
  struct timespec tick {};
  std::int64_t blur = 20000000;
  if (clock_getres(CLOCK_REALTIME_COARSE, &tick) == 0) blur = std::max(blur, 2 * Nanoseconds(tick));
  return blur;
}

// A word-at-a-time checksum, so that checking a 400 KB index costs little
// beside reading it.
std::uint64_t ChecksumOf(std::string_view bytes) { return WordHash(bytes, 0x243f6a8885a308d3ull); }

void AppendWord(std::string& out, std::uint64_t word) { out.append(reinterpret_cast<const char*>(&word), sizeof word); }

std::uint64_t WordAt(std::string_view bytes, std::size_t offset) {
  std::uint64_t word;
  std::memcpy(&word, bytes.data() + offset, sizeof word);
  return word;
}

}  // namespace

bool ListingSettled(const DirectoryStamp& stamp, const struct timespec& listedAt) {
  const std::int64_t latest = Nanoseconds(listedAt) - BlurOf(stamp);
  return Nanoseconds(stamp.modified) < latest && Nanoseconds(stamp.changed) < latest;
}

std::string SavedIndexPath(const std::string& machineRoot, const std::string& directory) {
  char name[17];
  std::snprintf(name, sizeof name, "%016" PRIx64, DirectoryHash(directory));
  return machineRoot + "/name-indexes/" + name;
}

std::string EncodeSavedIndex(const SavedIndexHeader& header, const std::vector<std::string_view>& names) {
  std::size_t namesLength = 0;
  for (std::string_view name : names) namesLength += name.size() + 1;
  const std::size_t total = kHeaderBytes + header.directory.size() + namesLength + kChecksumBytes;
  std::uint64_t fields[kFieldCount] = {};
  fields[kTotalLength] = total;
  fields[kDevice] = header.stamp.device;
  fields[kInode] = header.stamp.inode;
  fields[kModifiedSeconds] = static_cast<std::uint64_t>(header.stamp.modified.tv_sec);
  fields[kModifiedNanoseconds] = static_cast<std::uint64_t>(header.stamp.modified.tv_nsec);
  fields[kChangedSeconds] = static_cast<std::uint64_t>(header.stamp.changed.tv_sec);
  fields[kChangedNanoseconds] = static_cast<std::uint64_t>(header.stamp.changed.tv_nsec);
  fields[kSize] = static_cast<std::uint64_t>(header.stamp.size);
  fields[kLinks] = header.stamp.links;
  fields[kListedSeconds] = static_cast<std::uint64_t>(header.listedAt.tv_sec);
  fields[kListedNanoseconds] = static_cast<std::uint64_t>(header.listedAt.tv_nsec);
  fields[kFlags] = header.ambiguous ? kAmbiguousFlag : 0;
  fields[kDirectoryLength] = header.directory.size();
  fields[kNameCount] = names.size();
  fields[kNamesLength] = namesLength;

  std::string out;
  out.reserve(total);
  out.append(kMagic, sizeof kMagic);
  for (std::uint64_t field : fields) AppendWord(out, field);
  out.append(header.directory);
  for (std::string_view name : names) {
    out.append(name);
    out.push_back('\0');
  }
  AppendWord(out, ChecksumOf(out));
  return out;
}

bool DecodeSavedIndex(std::string_view bytes, SavedIndexHeader& header, std::vector<std::string_view>& names) {
  if (bytes.size() < kHeaderBytes + kChecksumBytes || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    return false;
  }
  std::uint64_t fields[kFieldCount];
  for (std::size_t i = 0; i < kFieldCount; ++i) fields[i] = WordAt(bytes, sizeof kMagic + i * sizeof(std::uint64_t));
  // The lengths must add up to the file before the sum is worth taking.
  const std::uint64_t directoryLength = fields[kDirectoryLength];
  const std::uint64_t namesLength = fields[kNamesLength];
  if (fields[kTotalLength] != bytes.size() || directoryLength > bytes.size() || namesLength > bytes.size() ||
      kHeaderBytes + directoryLength + namesLength + kChecksumBytes != bytes.size()) {
    return false;
  }
  const std::string_view summed = bytes.substr(0, bytes.size() - kChecksumBytes);
  if (ChecksumOf(summed) != WordAt(bytes, summed.size())) return false;

  header.directory = bytes.substr(kHeaderBytes, directoryLength);
  header.stamp.device = static_cast<dev_t>(fields[kDevice]);
  header.stamp.inode = static_cast<ino_t>(fields[kInode]);
  header.stamp.modified = {static_cast<time_t>(fields[kModifiedSeconds]),
                           static_cast<long>(fields[kModifiedNanoseconds])};
  header.stamp.changed = {static_cast<time_t>(fields[kChangedSeconds]), static_cast<long>(fields[kChangedNanoseconds])};
  header.stamp.size = static_cast<off_t>(fields[kSize]);
  header.stamp.links = static_cast<nlink_t>(fields[kLinks]);
  header.listedAt = {static_cast<time_t>(fields[kListedSeconds]), static_cast<long>(fields[kListedNanoseconds])};
  header.ambiguous = (fields[kFlags] & kAmbiguousFlag) != 0;

  // Each name ends in a NUL; the count must match.
  names.clear();
  std::string_view rest = bytes.substr(kHeaderBytes + directoryLength, namesLength);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\0');
    if (end == std::string_view::npos || end == 0) return false;
    names.push_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  return names.size() == fields[kNameCount];
}

std::optional<std::string> ReadSavedIndexFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> bytes;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    std::string read(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    while (done < read.size()) {
      const ssize_t got = ::read(fd, read.data() + done, read.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    // A file that changed size while read fails the length check.
    read.resize(done);
    bytes = std::move(read);
  }
  close(fd);
  return bytes;
}

namespace {
bool WriteAll(int fd, std::string_view bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

// Leaves the bytes whole under `temporary`. Where the file system makes
// files without a name they are written into one and named after, so that a
// process killed while it writes leaves nothing behind.
bool WriteTemporaryFile(const std::string& folder, const std::string& temporary, std::string_view bytes) {
  int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
  if (fd >= 0) {
    const bool written = WriteAll(fd, bytes);
    unlink(temporary.c_str());  // linkat does not replace a name
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const bool named = written && linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0;
    const bool closed = close(fd) == 0;
    if (named || !written) return named && closed;
  }
  // No unnamed files here (or no /proc to name one by).
  fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, bytes);
  return close(fd) == 0 && written;
}
}  // namespace

bool WriteSavedIndexFile(const std::string& path, std::string_view bytes) {
  const std::string folder = path.substr(0, path.find_last_of('/'));
  if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
  // A name of this process's own: a process killed in the moment between
  // naming the file and its rename (or, where files cannot be made without
  // a name, while it writes) leaves a file no reader opens, which the next
  // write of its pid replaces.
  const std::string temporary = folder + "/." + path.substr(folder.size() + 1) + "." + std::to_string(getpid());
  if (!WriteTemporaryFile(folder, temporary, bytes) || rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace platform::posix
