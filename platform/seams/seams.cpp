// The seams' operations in force, and the platform calls of test programs,
// which go through them.
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "file_fault_check.h"
#include "platform/test_seams.h"
#include "real_calls.h"

namespace platform {
namespace {

// The operations in force for one seam. A call takes them under the lock
// and runs unlocked: a swap meanwhile replaces them for later calls, and the
// shared pointer keeps the ones in use alive.
template <typename Operations>
class Seam {
 public:
  explicit Seam(Operations real) : current_(std::make_shared<const Operations>(std::move(real))) {}

  std::shared_ptr<const Operations> Current() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return current_;
  }

  std::shared_ptr<const Operations> Install(std::shared_ptr<const Operations> operations) {
    std::lock_guard<std::mutex> lock(mutex_);
    current_.swap(operations);
    return operations;
  }

  void Restore(const std::shared_ptr<const Operations>& installed, std::shared_ptr<const Operations> replaced) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (current_ != installed) {
      std::fputs("test seam: a scoped override ended before one installed after it\n", stderr);
      std::abort();
    }
    current_ = std::move(replaced);
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const Operations> current_;
};

// Each seam lives as long as the process (never destroyed), so a thread
// still running while statics are destroyed at exit finds it intact.
template <typename Operations>
Seam<Operations>& SeamOf();

template <>
Seam<ClockOperations>& SeamOf() {
  static auto& seam = *new Seam<ClockOperations>(RealClock());
  return seam;
}

template <>
Seam<LzOperations>& SeamOf() {
  static auto& seam = *new Seam<LzOperations>(RealLz());
  return seam;
}

template <>
Seam<ServiceOperations>& SeamOf() {
  static auto& seam = *new Seam<ServiceOperations>(RealServices());
  return seam;
}

template <>
Seam<VersionOperations>& SeamOf() {
  static auto& seam = *new Seam<VersionOperations>(RealVersion());
  return seam;
}

template <>
Seam<FileFault>& SeamOf() {
  static auto& seam = *new Seam<FileFault>(FileFault{});
  return seam;
}

}  // namespace

ClockOperations RealClock() { return {&real::GetSystemTime, &real::Sleep, &real::GetTickCount}; }
LzOperations RealLz() { return {&real::LZOpenFile, &real::LZCopy, &real::LZClose, &real::LZCopyFromStream}; }
VersionOperations RealVersion() { return {&real::GetFileVersionInfoSize, &real::GetFileVersionInfo}; }

ServiceOperations RealServices() {
  return {&real::OpenSCManager,       &real::OpenService,           &real::CreateService,
          &real::ChangeServiceConfig, &real::DeleteService,         &real::StartService,
          &real::ControlService,      &real::QueryServiceStatus,    &real::QueryServiceStatusEx,
          &real::QueryServiceConfig,  &real::GetServiceDisplayName, &real::CloseServiceHandle};
}

ClockOperations ClockOverride() { return *SeamOf<ClockOperations>().Current(); }
LzOperations LzOverride() { return *SeamOf<LzOperations>().Current(); }
ServiceOperations ServiceOverride() { return *SeamOf<ServiceOperations>().Current(); }
VersionOperations VersionOverride() { return *SeamOf<VersionOperations>().Current(); }
FileFault FileFaultOverride() { return *SeamOf<FileFault>().Current(); }

template <typename Operations>
ScopedOverride<Operations>::ScopedOverride(Operations operations)
    : installed_(std::make_shared<const Operations>(std::move(operations))),
      replaced_(SeamOf<Operations>().Install(installed_)) {}

template <typename Operations>
ScopedOverride<Operations>::~ScopedOverride() {
  SeamOf<Operations>().Restore(installed_, std::move(replaced_));
}

template class ScopedOverride<ClockOperations>;
template class ScopedOverride<LzOperations>;
template class ScopedOverride<ServiceOperations>;
template class ScopedOverride<VersionOperations>;
template class ScopedOverride<FileFault>;

bool FileOperationFaulted(std::u16string_view operation, std::u16string_view path) {
  auto fault = SeamOf<FileFault>().Current();
  if (!*fault) return false;
  if (auto status = (*fault)(operation, path)) {
    SetLastError(*status);
    return true;
  }
  return false;
}

// --- The platform calls, through the seams ---------------------------------
// Each takes a copy of the operations in force (function pointers), so a
// swap while it runs leaves it working with the ones it began with.

SystemTime GetSystemTime() { return ClockOverride().getSystemTime(); }
void Sleep(std::uint32_t milliseconds) { ClockOverride().sleep(milliseconds); }
std::uint32_t GetTickCount() { return ClockOverride().getTickCount(); }

LzHandle LZOpenFile(std::u16string_view fileName, std::uint16_t style) { return LzOverride().open(fileName, style); }
std::int32_t LZCopy(LzHandle source, LzHandle destination) { return LzOverride().copy(source, destination); }
void LZClose(LzHandle handle) { LzOverride().close(handle); }
std::int32_t LZCopyFromStream(szdd::ByteReader& stored, Handle destination) {
  return LzOverride().copyFromStream(stored, destination);
}

ScHandle OpenSCManager(std::optional<std::u16string_view> machineName, std::optional<std::u16string_view> databaseName,
                       std::uint32_t desiredAccess) {
  return ServiceOverride().openSCManager(machineName, databaseName, desiredAccess);
}

ScHandle OpenService(ScHandle manager, std::u16string_view serviceName, std::uint32_t desiredAccess) {
  return ServiceOverride().openService(manager, serviceName, desiredAccess);
}

ScHandle CreateService(ScHandle manager, std::u16string_view serviceName,
                       std::optional<std::u16string_view> displayName, std::uint32_t desiredAccess,
                       std::uint32_t serviceType, std::uint32_t startType, std::uint32_t errorControl,
                       std::u16string_view binaryPathName) {
  return ServiceOverride().createService(manager, serviceName, displayName, desiredAccess, serviceType, startType,
                                         errorControl, binaryPathName);
}

bool ChangeServiceConfig(ScHandle service, std::uint32_t serviceType, std::uint32_t startType,
                         std::uint32_t errorControl, std::optional<std::u16string_view> binaryPathName,
                         std::optional<std::u16string_view> displayName) {
  return ServiceOverride().changeServiceConfig(service, serviceType, startType, errorControl, binaryPathName,
                                               displayName);
}

bool DeleteService(ScHandle service) { return ServiceOverride().deleteService(service); }

bool StartService(ScHandle service, const std::vector<std::u16string>& arguments) {
  return ServiceOverride().startService(service, arguments);
}

bool ControlService(ScHandle service, std::uint32_t control, ServiceStatus* status) {
  return ServiceOverride().controlService(service, control, status);
}

bool QueryServiceStatus(ScHandle service, ServiceStatus* status) {
  return ServiceOverride().queryServiceStatus(service, status);
}

bool QueryServiceStatusEx(ScHandle service, ServiceStatusProcess* status) {
  return ServiceOverride().queryServiceStatusEx(service, status);
}

bool QueryServiceConfig(ScHandle service, ServiceConfig* config) {
  return ServiceOverride().queryServiceConfig(service, config);
}

bool GetServiceDisplayName(ScHandle manager, std::u16string_view serviceName, std::u16string* displayName,
                           std::uint32_t* bufferChars) {
  return ServiceOverride().getServiceDisplayName(manager, serviceName, displayName, bufferChars);
}

bool CloseServiceHandle(ScHandle handle) { return ServiceOverride().closeServiceHandle(handle); }

std::uint32_t GetFileVersionInfoSize(std::u16string_view fileName, std::uint32_t* handle) {
  return VersionOverride().getFileVersionInfoSize(fileName, handle);
}

bool GetFileVersionInfo(std::u16string_view fileName, std::uint32_t handle, std::uint32_t length, void* data) {
  return VersionOverride().getFileVersionInfo(fileName, handle, length, data);
}

}  // namespace platform
