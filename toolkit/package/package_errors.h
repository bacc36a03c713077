// The errors of the package engine's file and archive layer. They are raised
// deep inside a read or write and caught only around a whole package pass
// and around each archive log operation.
#pragma once

#include <cstdint>

#include "platform/status.h"

namespace package {

// The archive's own failures, with the cause numbers of the class library's
// archive exception.
struct ArchiveException {
  enum Cause : int {
    kNone = 0,
    kGeneric = 1,
    kEndOfFile = 3,
    kBadFormat = 6,  // a string with two wide markers, a length that cannot be written
  };
  Cause cause;
};

// A failed file operation, with the cause code of the class library's file
// exception (the codes that "File error processing %s - %d" shows).
struct FileException {
  enum Cause : int {
    kNone = 0,
    kGeneric = 1,
    kFileNotFound = 2,
    kBadPath = 3,
    kTooManyOpenFiles = 4,
    kAccessDenied = 5,
    kInvalidFile = 6,
    kRemoveCurrentDir = 7,
    kDirectoryFull = 8,
    kBadSeek = 9,
    kHardIo = 10,
    kSharingViolation = 11,
    kLockViolation = 12,
    kDiskFull = 13,
    kEndOfFile = 14,
  };
  Cause cause;
  platform::Status status = platform::kSuccess;
};

// The cause code a platform status maps to.
FileException::Cause FileErrorCause(platform::Status status);

}  // namespace package
