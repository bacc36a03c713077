// The backend's own clock, LZ, service and version calls, under the names of
// the platform calls they carry out. The setup libraries and tools reach
// them straight through those platform calls (shipped/); test programs reach
// them through seams a test may swap (seams/).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/lz.h"
#include "platform/services.h"
#include "platform/version.h"

namespace platform::real {

SystemTime GetSystemTime();
void Sleep(std::uint32_t milliseconds);
std::uint32_t GetTickCount();

LzHandle LZOpenFile(std::u16string_view fileName, std::uint16_t style);
std::int32_t LZCopy(LzHandle source, LzHandle destination);
void LZClose(LzHandle handle);
std::int32_t LZCopyFromStream(szdd::ByteReader& stored, Handle destination);

ScHandle OpenSCManager(std::optional<std::u16string_view> machineName, std::optional<std::u16string_view> databaseName,
                       std::uint32_t desiredAccess);
ScHandle OpenService(ScHandle manager, std::u16string_view serviceName, std::uint32_t desiredAccess);
ScHandle CreateService(ScHandle manager, std::u16string_view serviceName,
                       std::optional<std::u16string_view> displayName, std::uint32_t desiredAccess,
                       std::uint32_t serviceType, std::uint32_t startType, std::uint32_t errorControl,
                       std::u16string_view binaryPathName);
bool ChangeServiceConfig(ScHandle service, std::uint32_t serviceType, std::uint32_t startType,
                         std::uint32_t errorControl, std::optional<std::u16string_view> binaryPathName,
                         std::optional<std::u16string_view> displayName);
bool DeleteService(ScHandle service);
bool StartService(ScHandle service, const std::vector<std::u16string>& arguments);
bool ControlService(ScHandle service, std::uint32_t control, ServiceStatus* status);
bool QueryServiceStatus(ScHandle service, ServiceStatus* status);
bool QueryServiceStatusEx(ScHandle service, ServiceStatusProcess* status);
bool QueryServiceConfig(ScHandle service, ServiceConfig* config);
bool GetServiceDisplayName(ScHandle manager, std::u16string_view serviceName, std::u16string* displayName,
                           std::uint32_t* bufferChars);
bool CloseServiceHandle(ScHandle handle);

std::uint32_t GetFileVersionInfoSize(std::u16string_view fileName, std::uint32_t* handle);
bool GetFileVersionInfo(std::u16string_view fileName, std::uint32_t handle, std::uint32_t length, void* data);

}  // namespace platform::real
