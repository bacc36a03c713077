// Win32 status codes as the platform reports them, and the calling thread's
// last status (GetLastError / SetLastError).
#pragma once

#include <cstdint>

namespace platform {

using Status = std::uint32_t;

// Names follow the Win32 constants without their ERROR_ prefix, so that they
// never collide with the macros of <windows.h> in the win32 backend.
enum : Status {
  kSuccess = 0,
  kInvalidFunction = 1,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kNotEnoughMemory = 8,
  kBadFormat = 11,
  kInvalidData = 13,
  kInvalidDrive = 15,
  kNotSameDevice = 17,
  kNoMoreFiles = 18,
  kWriteProtect = 19,
  kNotReady = 21,
  kWriteFault = 29,
  kReadFault = 30,
  kSharingViolation = 32,
  kLockViolation = 33,
  kHandleEof = 38,
  kNotSupported = 50,
  kBadNetPath = 53,
  kBadDevType = 66,
  kFileExists = 80,
  kInvalidParameter = 87,
  kBrokenPipe = 109,
  kBufferOverflow = 111,
  kDiskFull = 112,
  kInsufficientBuffer = 122,
  kInvalidName = 123,
  kNegativeSeek = 131,
  kDirNotEmpty = 145,
  kBadPathName = 161,
  kAlreadyExists = 183,
  kFilenameExcedRange = 206,
  kBadExeFormat = 193,
  kMoreData = 234,
  kNoMoreItems = 259,
  kDirectory = 267,
  kNotAllAssigned = 1300,
  kNoSuchPrivilege = 1313,
  kPrivilegeNotHeld = 1314,
  kBadDatabase = 1009,
  kRegistryCorrupt = 1015,
  kRegistryIoFailed = 1016,
  kNotRegistryFile = 1017,
  kKeyDeleted = 1018,
  kDependentServicesRunning = 1051,
  kInvalidServiceControl = 1052,
  kServiceRequestTimeout = 1053,
  kServiceAlreadyRunning = 1056,
  kServiceDisabled = 1058,
  kServiceDoesNotExist = 1060,
  kServiceCannotAcceptControl = 1061,
  kServiceNotActive = 1062,
  kFailedServiceControllerConnect = 1063,
  kDatabaseDoesNotExist = 1065,
  kServiceSpecificError = 1066,
  kProcessAborted = 1067,
  kServiceMarkedForDelete = 1072,
  kServiceExists = 1073,
  kServiceNeverStarted = 1077,
  kDuplicateServiceName = 1078,
  kResourceDataNotFound = 1812,
  kResourceTypeNotFound = 1813,
};

// The last status of the calling thread, as GetLastError() returns it.
Status GetLastError();
void SetLastError(Status status);

}  // namespace platform
