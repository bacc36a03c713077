// The DOS attributes of host files. Read-only, hidden and system live in the
// extended attribute user.DOSATTRIB as ASCII text: "0x" and the attribute
// bits in hexadecimal ("0x5" for read-only and system); a file without the
// extended attribute (or with a value of another form) has none of them.
// Directories report 0x10, files always report the archive bit 0x20.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace platform::posix {

inline constexpr std::uint32_t kStoredAttributeMask = 0x07;  // read-only, hidden, system

std::uint32_t StoredAttributes(const std::string& host);
// The same for a file or directory open as `fd`.
std::uint32_t StoredAttributesOf(int fd);
// Keeps the read-only, hidden and system bits of `attributes`; false with
// errno set when the host file system refuses.
bool StoreAttributes(const std::string& host, std::uint32_t attributes);
std::uint32_t ReportedAttributes(const std::string& host, const struct stat& st);

// A host time as a FILETIME: 100 ns units since 1601-01-01 UTC.
std::uint64_t FileTimeOf(const struct timespec& time);

}  // namespace platform::posix
