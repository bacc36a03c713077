// The clock, LZ, service and version calls as the setup libraries and tools
// ship them: straight to the backend, with nothing a test could swap.
#include "real_calls.h"

namespace platform {

SystemTime GetSystemTime() { return real::GetSystemTime(); }
void Sleep(std::uint32_t milliseconds) { real::Sleep(milliseconds); }
std::uint32_t GetTickCount() { return real::GetTickCount(); }

LzHandle LZOpenFile(std::u16string_view fileName, std::uint16_t style) { return real::LZOpenFile(fileName, style); }
std::int32_t LZCopy(LzHandle source, LzHandle destination) { return real::LZCopy(source, destination); }
void LZClose(LzHandle handle) { real::LZClose(handle); }
std::int32_t LZCopyFromStream(szdd::ByteReader& stored, Handle destination) {
  return real::LZCopyFromStream(stored, destination);
}

ScHandle OpenSCManager(std::optional<std::u16string_view> machineName, std::optional<std::u16string_view> databaseName,
                       std::uint32_t desiredAccess) {
  return real::OpenSCManager(machineName, databaseName, desiredAccess);
}

ScHandle OpenService(ScHandle manager, std::u16string_view serviceName, std::uint32_t desiredAccess) {
  return real::OpenService(manager, serviceName, desiredAccess);
}

ScHandle CreateService(ScHandle manager, std::u16string_view serviceName,
                       std::optional<std::u16string_view> displayName, std::uint32_t desiredAccess,
                       std::uint32_t serviceType, std::uint32_t startType, std::uint32_t errorControl,
                       std::u16string_view binaryPathName) {
  return real::CreateService(manager, serviceName, displayName, desiredAccess, serviceType, startType, errorControl,
                             binaryPathName);
}

bool ChangeServiceConfig(ScHandle service, std::uint32_t serviceType, std::uint32_t startType,
                         std::uint32_t errorControl, std::optional<std::u16string_view> binaryPathName,
                         std::optional<std::u16string_view> displayName) {
  return real::ChangeServiceConfig(service, serviceType, startType, errorControl, binaryPathName, displayName);
}

bool DeleteService(ScHandle service) { return real::DeleteService(service); }

bool StartService(ScHandle service, const std::vector<std::u16string>& arguments) {
  return real::StartService(service, arguments);
}

bool ControlService(ScHandle service, std::uint32_t control, ServiceStatus* status) {
  return real::ControlService(service, control, status);
}

bool QueryServiceStatus(ScHandle service, ServiceStatus* status) { return real::QueryServiceStatus(service, status); }

bool QueryServiceStatusEx(ScHandle service, ServiceStatusProcess* status) {
  return real::QueryServiceStatusEx(service, status);
}

bool QueryServiceConfig(ScHandle service, ServiceConfig* config) { return real::QueryServiceConfig(service, config); }

bool GetServiceDisplayName(ScHandle manager, std::u16string_view serviceName, std::u16string* displayName,
                           std::uint32_t* bufferChars) {
  return real::GetServiceDisplayName(manager, serviceName, displayName, bufferChars);
}

bool CloseServiceHandle(ScHandle handle) { return real::CloseServiceHandle(handle); }

std::uint32_t GetFileVersionInfoSize(std::u16string_view fileName, std::uint32_t* handle) {
  return real::GetFileVersionInfoSize(fileName, handle);
}

bool GetFileVersionInfo(std::u16string_view fileName, std::uint32_t handle, std::uint32_t length, void* data) {
  return real::GetFileVersionInfo(fileName, handle, length, data);
}

}  // namespace platform
