// One host file's bytes and metadata copied into another, both open: for the
// copies of whole machines and for a throwaway copy's file made its own.
// The bytes go inside the kernel where it can (copy_file_range), else
// through a buffer; the metadata is the extended attributes (user.DOSATTRIB
// holds the DOS attributes), the mode and the times.
#pragma once

#include <sys/stat.h>

#include <string>

namespace platform::posix {

// What failed, with errno telling why.
struct HostCopyFailure {
  enum Step { kCopy, kRead, kWrite, kAttribute, kMode, kTimes } step = kCopy;
  std::string attribute;  // of kAttribute
};

// The bytes of `from` from its current offset to its end, appended to `to`.
bool CopyHostFileData(int from, int to, HostCopyFailure& failure);

// The extended attributes, mode and times of `from` (`st` its stat) on `to`.
// Attributes the host reserves for itself (security., system.) may be
// refused; the DOS attributes (user.) must arrive.
bool CopyHostFileMetadata(int from, int to, const struct stat& st, HostCopyFailure& failure);

}  // namespace platform::posix
