#include "dos_attributes.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/files.h"
#include "throwaway_copy.h"

namespace platform::posix {
namespace {
constexpr const char* kAttributeName = "user.DOSATTRIB";

// The bits of the attribute's text ("0x5"); 0 for any other form.
std::uint32_t ParsedAttributes(char* value, ssize_t size) {
  if (size < 3) return 0;
  value[size] = '\0';
  if (value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) return 0;
  char* end = nullptr;
  unsigned long bits = std::strtoul(value + 2, &end, 16);
  if (end == value + 2 || *end != '\0') return 0;
  return static_cast<std::uint32_t>(bits) & kStoredAttributeMask;
}

}  // namespace

std::uint32_t StoredAttributes(const std::string& host) {
  char value[32];
  return ParsedAttributes(value, getxattr(host.c_str(), kAttributeName, value, sizeof value - 1));
}

std::uint32_t StoredAttributesOf(int fd) {
  char value[32];
  return ParsedAttributes(value, fgetxattr(fd, kAttributeName, value, sizeof value - 1));
}

bool StoreAttributes(const std::string& host, std::uint32_t attributes) {
  if (!OwnBorrowedFile(host)) return false;  // the attributes live in the shared inode
  std::uint32_t bits = attributes & kStoredAttributeMask;
  if (bits == 0) {
    if (removexattr(host.c_str(), kAttributeName) == 0 || errno == ENODATA) return true;
    return false;
  }
  char value[16];
  int length = std::snprintf(value, sizeof value, "0x%x", static_cast<unsigned>(bits));
  return setxattr(host.c_str(), kAttributeName, value, static_cast<std::size_t>(length), 0) == 0;
}

std::uint32_t ReportedAttributes(const std::string& host, const struct stat& st) {
  std::uint32_t kind = S_ISDIR(st.st_mode) ? kFileAttributeDirectory : kFileAttributeArchive;
  return StoredAttributes(host) | kind;
}

std::uint64_t FileTimeOf(const struct timespec& time) {
  constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600LL;
  std::int64_t units = (static_cast<std::int64_t>(time.tv_sec) + kSecondsFrom1601To1970) * 10000000LL +
                       time.tv_nsec / 100;
  return units < 0 ? 0 : static_cast<std::uint64_t>(units);
}

}  // namespace platform::posix
