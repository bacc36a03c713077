#include "host_file_copy.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform::posix {

bool CopyHostFileData(int from, int to, HostCopyFailure& failure) {
  for (;;) {
    ssize_t copied = copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
    if (copied > 0) continue;
    if (copied == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
      failure.step = HostCopyFailure::kCopy;
      return false;
    }
    break;  // this pair of file systems cannot: copy through a buffer
  }
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ssize_t got = read(from, buffer.data(), buffer.size());
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      failure.step = HostCopyFailure::kRead;
      return false;
    }
    for (ssize_t done = 0; done < got;) {
      ssize_t put = write(to, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        failure.step = HostCopyFailure::kWrite;
        return false;
      }
      done += put;
    }
  }
}

bool CopyHostFileMetadata(int from, int to, const struct stat& st, HostCopyFailure& failure) {
  char names[4096];
  ssize_t length = flistxattr(from, names, sizeof names);
  for (ssize_t at = 0; length > 0 && at < length; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
    const char* name = names + at;
    char value[4096];
    ssize_t size = fgetxattr(from, name, value, sizeof value);
    if (size < 0) continue;
    if (fsetxattr(to, name, value, static_cast<std::size_t>(size), 0) != 0 && std::strncmp(name, "user.", 5) == 0) {
      const int why = errno;
      failure = {HostCopyFailure::kAttribute, name};
      errno = why;
      return false;
    }
  }
  if (fchmod(to, st.st_mode & 07777) != 0) {
    failure.step = HostCopyFailure::kMode;
    return false;
  }
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (futimens(to, times) != 0) {
    failure.step = HostCopyFailure::kTimes;
    return false;
  }
  return true;
}

}  // namespace platform::posix
