#include "toolkit/package/package_errors.h"

namespace package {
namespace {
// Win32 statuses that only this mapping needs.
enum : platform::Status {
  kTooManyOpenFilesStatus = 4,
  kCurrentDirectoryStatus = 16,
  kSeekStatus = 25,
  kLockViolationStatus = 33,
  kHandleDiskFullStatus = 39,
  kCannotMakeStatus = 82,
  kDiskFullStatus = 112,
  kNegativeSeekStatus = 131,
};
}  // namespace

FileException::Cause FileErrorCause(platform::Status status) {
  switch (status) {
    case platform::kSuccess:
      return FileException::kNone;
    case platform::kFileNotFound:
      return FileException::kFileNotFound;
    case platform::kPathNotFound:
    case platform::kInvalidName:
    case platform::kBadPathName:
      return FileException::kBadPath;
    case kTooManyOpenFilesStatus:
      return FileException::kTooManyOpenFiles;
    case platform::kAccessDenied:
    case platform::kDirectory:
      return FileException::kAccessDenied;
    case platform::kInvalidHandle:
      return FileException::kInvalidFile;
    case kCurrentDirectoryStatus:
      return FileException::kRemoveCurrentDir;
    case kCannotMakeStatus:
      return FileException::kDirectoryFull;
    case kSeekStatus:
    case kNegativeSeekStatus:
      return FileException::kBadSeek;
    case platform::kNotReady:
    case platform::kWriteFault:
    case platform::kReadFault:
      return FileException::kHardIo;
    case platform::kSharingViolation:
      return FileException::kSharingViolation;
    case kLockViolationStatus:
      return FileException::kLockViolation;
    case kHandleDiskFullStatus:
    case kDiskFullStatus:
      return FileException::kDiskFull;
    case platform::kHandleEof:
      return FileException::kEndOfFile;
    default:
      return FileException::kGeneric;
  }
}

}  // namespace package
