// Seams for test programs: a test may swap the clock, the LZ, service and
// version calls, and make chosen file operations fail. Only test programs
// link them (zentris_platform_seams); the setup libraries and tools call the
// backend straight, so no shipped library holds anything a test could swap.
//
// A swap lasts for the lifetime of a scoped object and is safe while other
// threads make platform calls: each call works with the operations in force
// when it began, which stay alive until it returns.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/lz.h"
#include "platform/services.h"
#include "platform/version.h"

namespace platform {

// So a test can run long waits without waiting.
struct ClockOperations {
  SystemTime (*getSystemTime)();
  void (*sleep)(std::uint32_t milliseconds);
  std::uint32_t (*getTickCount)();
};

// So a test can make an LZ step fail.
struct LzOperations {
  LzHandle (*open)(std::u16string_view fileName, std::uint16_t style);
  std::int32_t (*copy)(LzHandle source, LzHandle destination);
  void (*close)(LzHandle handle);
  std::int32_t (*copyFromStream)(szdd::ByteReader& stored, Handle destination);
};

// The controlling side of the service manager, so that a test can script a
// service (a stalled checkpoint, a long wait hint) that a real program would
// take long to play.
struct ServiceOperations {
  ScHandle (*openSCManager)(std::optional<std::u16string_view> machineName,
                            std::optional<std::u16string_view> databaseName, std::uint32_t access);
  ScHandle (*openService)(ScHandle manager, std::u16string_view name, std::uint32_t access);
  ScHandle (*createService)(ScHandle manager, std::u16string_view name, std::optional<std::u16string_view> displayName,
                            std::uint32_t access, std::uint32_t serviceType, std::uint32_t startType,
                            std::uint32_t errorControl, std::u16string_view binaryPathName);
  bool (*changeServiceConfig)(ScHandle service, std::uint32_t serviceType, std::uint32_t startType,
                              std::uint32_t errorControl, std::optional<std::u16string_view> binaryPathName,
                              std::optional<std::u16string_view> displayName);
  bool (*deleteService)(ScHandle service);
  bool (*startService)(ScHandle service, const std::vector<std::u16string>& arguments);
  bool (*controlService)(ScHandle service, std::uint32_t control, ServiceStatus* status);
  bool (*queryServiceStatus)(ScHandle service, ServiceStatus* status);
  bool (*queryServiceStatusEx)(ScHandle service, ServiceStatusProcess* status);
  bool (*queryServiceConfig)(ScHandle service, ServiceConfig* config);
  bool (*getServiceDisplayName)(ScHandle manager, std::u16string_view name, std::u16string* displayName,
                                std::uint32_t* bufferChars);
  bool (*closeServiceHandle)(ScHandle handle);
};

// So a test can make reading a file's version fail.
struct VersionOperations {
  std::uint32_t (*getFileVersionInfoSize)(std::u16string_view fileName, std::uint32_t* handle);
  bool (*getFileVersionInfo)(std::u16string_view fileName, std::uint32_t handle, std::uint32_t length, void* data);
};

// A hook that sees every file operation before it runs: the Win32 name of
// the operation ("CreateFile", "ReadFile", "WriteFile", "SetEndOfFile",
// "FlushFileBuffers", "GetFileAttributes", "SetFileAttributes",
// "CreateDirectory", "RemoveDirectory", "DeleteFile", "CopyFile", "MoveFile",
// "GetTempFileName", "FindFirstFile", "CreateProcess") and the Windows path
// it works on (for calls on a handle, the path the file was opened with; for
// CopyFile and MoveFile, the new name; for GetTempFileName, the directory;
// for CreateProcess, the command line). The host steps of whole-machine
// copies and restores ask it too, with their own names ("mkdir", "create",
// "rename", "exchange", "fsync", "backup", ...; machine_copy/durable_steps.h)
// and host paths. It returns the status to fail the call with, or nothing
// to let it run. Empty: every call runs.
using FileFault = std::function<std::optional<Status>(std::u16string_view operation, std::u16string_view path)>;

// The backend's own operations.
ClockOperations RealClock();
LzOperations RealLz();
ServiceOperations RealServices();
VersionOperations RealVersion();

// The operations in force now, to change one of them and install the rest.
ClockOperations ClockOverride();
LzOperations LzOverride();
ServiceOperations ServiceOverride();
VersionOperations VersionOverride();
FileFault FileFaultOverride();

// Puts operations in force for the lifetime of the object, then those it
// replaced again. Scopes of one seam end in the reverse order they began
// (as scoped objects of one thread do); one that ends out of order aborts
// the test program rather than leave the wrong operations in force.
template <typename Operations>
class ScopedOverride {
 public:
  explicit ScopedOverride(Operations operations);
  ~ScopedOverride();
  ScopedOverride(const ScopedOverride&) = delete;
  ScopedOverride& operator=(const ScopedOverride&) = delete;

 private:
  std::shared_ptr<const Operations> installed_;
  std::shared_ptr<const Operations> replaced_;
};

extern template class ScopedOverride<ClockOperations>;
extern template class ScopedOverride<LzOperations>;
extern template class ScopedOverride<ServiceOperations>;
extern template class ScopedOverride<VersionOperations>;
extern template class ScopedOverride<FileFault>;

using ScopedClock = ScopedOverride<ClockOperations>;
using ScopedLz = ScopedOverride<LzOperations>;
using ScopedServices = ScopedOverride<ServiceOperations>;
using ScopedVersion = ScopedOverride<VersionOperations>;
using ScopedFileFault = ScopedOverride<FileFault>;

}  // namespace platform
