// The service control manager, with Win32 semantics: a controlling side
// (open, create, delete, start, control, query) and a service side (the
// dispatcher, the control handler and the status reports of a service
// program). Calls that are BOOL in Win32 return bool and set the last status;
// the calls that return a handle return null on failure.
//
// A service's configuration lives in the registry under
// SYSTEM\CurrentControlSet\Services\NAME (ImagePath, DisplayName, Type,
// Start, ErrorControl, ObjectName), so whatever reads it there finds it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace platform {

using ScHandle = void*;             // SC_HANDLE: the manager or one service
using ServiceStatusHandle = void*;  // SERVICE_STATUS_HANDLE of a running service

// Service types (SERVICE_*).
inline constexpr std::uint32_t kServiceKernelDriver = 0x001;
inline constexpr std::uint32_t kServiceFileSystemDriver = 0x002;
inline constexpr std::uint32_t kServiceWin32OwnProcess = 0x010;
inline constexpr std::uint32_t kServiceWin32ShareProcess = 0x020;
inline constexpr std::uint32_t kServiceInteractiveProcess = 0x100;

// Start types. SERVICE_DISABLED is kServiceDisabledStart here, since
// kServiceDisabled is already the status 1058.
inline constexpr std::uint32_t kServiceBootStart = 0;
inline constexpr std::uint32_t kServiceSystemStart = 1;
inline constexpr std::uint32_t kServiceAutoStart = 2;
inline constexpr std::uint32_t kServiceDemandStart = 3;
inline constexpr std::uint32_t kServiceDisabledStart = 4;

// Error control.
inline constexpr std::uint32_t kServiceErrorIgnore = 0;
inline constexpr std::uint32_t kServiceErrorNormal = 1;
inline constexpr std::uint32_t kServiceErrorSevere = 2;
inline constexpr std::uint32_t kServiceErrorCritical = 3;

// SERVICE_NO_CHANGE, for ChangeServiceConfig.
inline constexpr std::uint32_t kServiceNoChange = 0xFFFFFFFF;

// Current states.
inline constexpr std::uint32_t kServiceStopped = 1;
inline constexpr std::uint32_t kServiceStartPending = 2;
inline constexpr std::uint32_t kServiceStopPending = 3;
inline constexpr std::uint32_t kServiceRunning = 4;
inline constexpr std::uint32_t kServiceContinuePending = 5;
inline constexpr std::uint32_t kServicePausePending = 6;
inline constexpr std::uint32_t kServicePaused = 7;

// Controls (SERVICE_CONTROL_*).
inline constexpr std::uint32_t kServiceControlStop = 1;
inline constexpr std::uint32_t kServiceControlPause = 2;
inline constexpr std::uint32_t kServiceControlContinue = 3;
inline constexpr std::uint32_t kServiceControlInterrogate = 4;
inline constexpr std::uint32_t kServiceControlShutdown = 5;

// Controls a service accepts (SERVICE_ACCEPT_*).
inline constexpr std::uint32_t kServiceAcceptStop = 0x1;
inline constexpr std::uint32_t kServiceAcceptPauseContinue = 0x2;
inline constexpr std::uint32_t kServiceAcceptShutdown = 0x4;

// Access rights of the manager (SC_MANAGER_*).
inline constexpr std::uint32_t kScManagerConnect = 0x0001;
inline constexpr std::uint32_t kScManagerCreateService = 0x0002;
inline constexpr std::uint32_t kScManagerEnumerateService = 0x0004;
inline constexpr std::uint32_t kScManagerLock = 0x0008;
inline constexpr std::uint32_t kScManagerQueryLockStatus = 0x0010;
inline constexpr std::uint32_t kScManagerModifyBootConfig = 0x0020;
inline constexpr std::uint32_t kScManagerAllAccess = 0xF003F;

// Access rights of a service (SERVICE_*). Deleting needs the standard
// DELETE right (0x10000), which kServiceAllAccess includes.
inline constexpr std::uint32_t kServiceQueryConfig = 0x0001;
inline constexpr std::uint32_t kServiceChangeConfig = 0x0002;
inline constexpr std::uint32_t kServiceQueryStatus = 0x0004;
inline constexpr std::uint32_t kServiceEnumerateDependents = 0x0008;
inline constexpr std::uint32_t kServiceStart = 0x0010;
inline constexpr std::uint32_t kServiceStop = 0x0020;
inline constexpr std::uint32_t kServicePauseContinue = 0x0040;
inline constexpr std::uint32_t kServiceInterrogate = 0x0080;
inline constexpr std::uint32_t kServiceUserDefinedControl = 0x0100;
inline constexpr std::uint32_t kServiceDeleteRight = 0x10000;
inline constexpr std::uint32_t kServiceAllAccess = 0xF01FF;

// SERVICE_RUNS_IN_SYSTEM_PROCESS, a flag of ServiceStatusProcess.
inline constexpr std::uint32_t kServiceRunsInSystemProcess = 0x1;

// SERVICE_STATUS.
struct ServiceStatus {
  std::uint32_t serviceType = 0;
  std::uint32_t currentState = 0;
  std::uint32_t controlsAccepted = 0;
  std::uint32_t win32ExitCode = 0;
  std::uint32_t serviceSpecificExitCode = 0;
  std::uint32_t checkPoint = 0;
  std::uint32_t waitHint = 0;
};

// SERVICE_STATUS_PROCESS, what QueryServiceStatusEx gives.
struct ServiceStatusProcess {
  ServiceStatus status;
  std::uint32_t processId = 0;  // 0 while no process runs the service
  std::uint32_t serviceFlags = 0;
};

// QUERY_SERVICE_CONFIG.
struct ServiceConfig {
  std::uint32_t serviceType = 0;
  std::uint32_t startType = 0;
  std::uint32_t errorControl = 0;
  std::u16string binaryPathName;
  std::u16string loadOrderGroup;
  std::uint32_t tagId = 0;
  std::u16string dependencies;      // REG_MULTI_SZ layout, empty when none
  std::u16string serviceStartName;  // the account, "LocalSystem"
  std::u16string displayName;
};

// ---- The controlling side --------------------------------------------------

// OpenSCManager: the local machine (no machine name, or an empty one) and its
// active database (no name, or "ServicesActive"). Null with 53 for another
// machine, 1065 for another database.
ScHandle OpenSCManager(std::optional<std::u16string_view> machineName,
                       std::optional<std::u16string_view> databaseName, std::uint32_t desiredAccess);

// OpenService: null with 1060 when there is no such service (names compare
// without regard to letter case), 123 for an empty or over-long name.
ScHandle OpenService(ScHandle manager, std::u16string_view serviceName, std::uint32_t desiredAccess);

// CreateService for a service that runs as LocalSystem, without load order
// group, tag or dependencies. No display name means the service's name.
// Null with 1073 when the service exists, 1072 when one of that name is
// still marked for deletion, 1078 when another service has that display
// name, 87 for a bad type or start type.
ScHandle CreateService(ScHandle manager, std::u16string_view serviceName,
                       std::optional<std::u16string_view> displayName, std::uint32_t desiredAccess,
                       std::uint32_t serviceType, std::uint32_t startType,
                       std::uint32_t errorControl, std::u16string_view binaryPathName);

// ChangeServiceConfig: kServiceNoChange and nothing leave a setting as it is.
bool ChangeServiceConfig(ScHandle service, std::uint32_t serviceType, std::uint32_t startType,
                         std::uint32_t errorControl, std::optional<std::u16string_view> binaryPathName,
                         std::optional<std::u16string_view> displayName);

// DeleteService: marks the service for deletion. It goes once it has stopped
// and the last handle to it is closed; until then it can still be queried
// and controlled, but not started. FALSE with 1072 when it is marked
// already, 5 when the machine refuses the deletion.
bool DeleteService(ScHandle service);

// StartService: runs the service's image path and returns once the new
// process has connected its dispatcher; the service is then start pending.
// FALSE with 1056 when it runs already, 1058 when it is disabled, 1072 when
// it is marked for deletion, 2 (or 3, 193) when the program cannot be
// started, 1053 when the program does not connect as a service.
bool StartService(ScHandle service, const std::vector<std::u16string>& arguments = {});

// ControlService: hands the control to the service's handler and fills
// `status` with the status that follows. FALSE with 1062 when the service
// is not running (the status is still filled in, stopped), 1061 while it is
// start or stop pending, 1052 for a control the service does not accept,
// 1053 when the handler does not answer within 30 seconds.
bool ControlService(ScHandle service, std::uint32_t control, ServiceStatus* status);

// QueryServiceStatus / QueryServiceStatusEx(SC_STATUS_PROCESS_INFO). A
// service whose process has ended without reporting it reads as stopped,
// with exit code 1067.
bool QueryServiceStatus(ScHandle service, ServiceStatus* status);
bool QueryServiceStatusEx(ScHandle service, ServiceStatusProcess* status);

// QueryServiceConfig.
bool QueryServiceConfig(ScHandle service, ServiceConfig* config);

// GetServiceDisplayName: `*bufferChars` is the room in characters, the
// terminating NUL included. On success the name is stored and `*bufferChars`
// is its length; when the room is too small FALSE with 122 and the length in
// `*bufferChars`. 1060 when there is no such service.
bool GetServiceDisplayName(ScHandle manager, std::u16string_view serviceName,
                           std::u16string* displayName, std::uint32_t* bufferChars);

// CloseServiceHandle: FALSE with 6 for a handle that is not open.
bool CloseServiceHandle(ScHandle handle);

// ---- The service side ------------------------------------------------------

// ServiceMain of a service program: arguments[0] is the service's name, the
// rest are the arguments given to StartService.
using ServiceMainFunction = void (*)(const std::vector<std::u16string>& arguments);
// Handler: receives the controls on the dispatcher's thread.
using HandlerFunction = void (*)(std::uint32_t control);

struct ServiceTableEntry {
  std::u16string_view serviceName;
  ServiceMainFunction serviceMain;
};

// StartServiceCtrlDispatcher for a program that runs one service in its own
// process: connects to the service control manager, runs `serviceMain` on a
// thread of its own and delivers controls to its handler until the service
// has reported stopped. FALSE with 1063 when the process was not started by
// the service control manager.
bool StartServiceCtrlDispatcher(const ServiceTableEntry& entry);

// RegisterServiceCtrlHandler: from within ServiceMain. The process runs one
// service, so the name is not checked (as Win32 does not for a service of its
// own process). Null with 1063 when no dispatcher is connected.
ServiceStatusHandle RegisterServiceCtrlHandler(std::u16string_view serviceName,
                                               HandlerFunction handler);

// SetServiceStatus: the service reports its state, checkpoint and wait hint.
// FALSE with 6 for a handle that RegisterServiceCtrlHandler did not give, 87
// for a state outside 1..7.
bool SetServiceStatus(ServiceStatusHandle handle, const ServiceStatus& status);

}  // namespace platform
