// The service control manager through advapi32: the controlling calls and
// the service side of a service program.
#include <vector>

#include "platform/services.h"
#include "real_calls.h"
#include "win32/windows_include.h"

namespace platform {
namespace {

using win32::WideZ;

SC_HANDLE Sc(ScHandle handle) { return static_cast<SC_HANDLE>(handle); }

ServiceStatus FromWin32(const SERVICE_STATUS& s) {
  return {s.dwServiceType,  s.dwCurrentState, s.dwControlsAccepted, s.dwWin32ExitCode,
          s.dwServiceSpecificExitCode, s.dwCheckPoint, s.dwWaitHint};
}

// An optional text as the W calls take it: null when absent.
class OptionalWide {
 public:
  explicit OptionalWide(std::optional<std::u16string_view> text)
      : present_(text.has_value()), text_(text.value_or(u"")) {}
  operator LPCWSTR() const { return present_ ? static_cast<LPCWSTR>(text_) : nullptr; }

 private:
  bool present_;
  WideZ text_;
};

}  // namespace

namespace real {

ScHandle OpenSCManager(std::optional<std::u16string_view> machineName, std::optional<std::u16string_view> databaseName,
                       std::uint32_t access) {
  return ::OpenSCManagerW(OptionalWide(machineName), OptionalWide(databaseName), access);
}

ScHandle OpenService(ScHandle manager, std::u16string_view name, std::uint32_t access) {
  return ::OpenServiceW(Sc(manager), WideZ(name), access);
}

ScHandle CreateService(ScHandle manager, std::u16string_view name, std::optional<std::u16string_view> displayName,
                       std::uint32_t access, std::uint32_t serviceType, std::uint32_t startType,
                       std::uint32_t errorControl, std::u16string_view binaryPathName) {
  return ::CreateServiceW(Sc(manager), WideZ(name), OptionalWide(displayName), access, serviceType,
                          startType, errorControl, WideZ(binaryPathName), nullptr, nullptr, nullptr,
                          nullptr, nullptr);
}

bool ChangeServiceConfig(ScHandle service, std::uint32_t serviceType, std::uint32_t startType,
                         std::uint32_t errorControl, std::optional<std::u16string_view> binaryPathName,
                         std::optional<std::u16string_view> displayName) {
  return ::ChangeServiceConfigW(Sc(service), serviceType, startType, errorControl,
                                OptionalWide(binaryPathName), nullptr, nullptr, nullptr, nullptr,
                                nullptr, OptionalWide(displayName)) != FALSE;
}

bool DeleteService(ScHandle service) { return ::DeleteService(Sc(service)) != FALSE; }

bool StartService(ScHandle service, const std::vector<std::u16string>& arguments) {
  std::vector<LPCWSTR> argv;
  for (const auto& argument : arguments) argv.push_back(reinterpret_cast<LPCWSTR>(argument.c_str()));
  return ::StartServiceW(Sc(service), static_cast<DWORD>(argv.size()),
                         argv.empty() ? nullptr : argv.data()) != FALSE;
}

bool ControlService(ScHandle service, std::uint32_t control, ServiceStatus* status) {
  SERVICE_STATUS reported{};
  BOOL ok = ::ControlService(Sc(service), control, &reported);
  // "The control manager fills in the structure only when ControlService
  // returns" success or one of these three errors.
  DWORD error = ok ? ERROR_SUCCESS : ::GetLastError();
  bool filled = ok || error == ERROR_INVALID_SERVICE_CONTROL || error == ERROR_SERVICE_CANNOT_ACCEPT_CTRL ||
                error == ERROR_SERVICE_NOT_ACTIVE;
  if (status && filled) *status = FromWin32(reported);
  ::SetLastError(error);
  return ok != FALSE;
}

bool QueryServiceStatus(ScHandle service, ServiceStatus* status) {
  SERVICE_STATUS reported{};
  if (!::QueryServiceStatus(Sc(service), &reported)) return false;
  if (status) *status = FromWin32(reported);
  return true;
}

bool QueryServiceStatusEx(ScHandle service, ServiceStatusProcess* status) {
  SERVICE_STATUS_PROCESS reported{};
  DWORD needed = 0;
  if (!::QueryServiceStatusEx(Sc(service), SC_STATUS_PROCESS_INFO,
                              reinterpret_cast<LPBYTE>(&reported), sizeof reported, &needed)) {
    return false;
  }
  if (status) {
    status->status = {reported.dwServiceType,   reported.dwCurrentState,
                      reported.dwControlsAccepted, reported.dwWin32ExitCode,
                      reported.dwServiceSpecificExitCode, reported.dwCheckPoint,
                      reported.dwWaitHint};
    status->processId = reported.dwProcessId;
    status->serviceFlags = reported.dwServiceFlags;
  }
  return true;
}

// The NUL-separated list of a REG_MULTI_SZ with its closing NUL, or empty.
std::u16string MultiString(const wchar_t* list) {
  std::u16string out;
  if (!list || !*list) return out;
  while (*list) {
    std::u16string one = win32::FromWide(list);
    out += one;
    out.push_back(u'\0');
    list += one.size() + 1;
  }
  out.push_back(u'\0');
  return out;
}

bool QueryServiceConfig(ScHandle service, ServiceConfig* config) {
  DWORD needed = 0;
  ::QueryServiceConfigW(Sc(service), nullptr, 0, &needed);
  if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
  std::vector<std::uint8_t> buffer(needed);
  auto* query = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
  if (!::QueryServiceConfigW(Sc(service), query, needed, &needed)) return false;
  if (config) {
    config->serviceType = query->dwServiceType;
    config->startType = query->dwStartType;
    config->errorControl = query->dwErrorControl;
    config->binaryPathName = win32::FromWide(query->lpBinaryPathName);
    config->loadOrderGroup = win32::FromWide(query->lpLoadOrderGroup);
    config->tagId = query->dwTagId;
    config->dependencies = MultiString(query->lpDependencies);
    config->serviceStartName = win32::FromWide(query->lpServiceStartName);
    config->displayName = win32::FromWide(query->lpDisplayName);
  }
  return true;
}

bool GetServiceDisplayName(ScHandle manager, std::u16string_view name, std::u16string* displayName,
                           std::uint32_t* bufferChars) {
  DWORD room = bufferChars ? *bufferChars : 0;
  std::vector<wchar_t> buffer(room + 1);
  BOOL ok = ::GetServiceDisplayNameW(Sc(manager), WideZ(name), room ? buffer.data() : nullptr, &room);
  if (bufferChars) *bufferChars = room;
  if (ok && displayName) *displayName = win32::FromWide(buffer.data(), room);
  return ok != FALSE;
}

bool CloseServiceHandle(ScHandle handle) { return ::CloseServiceHandle(Sc(handle)) != FALSE; }

}  // namespace real

namespace {

// The one service of this process, for the trampolines the dispatcher calls.
ServiceMainFunction serviceMain = nullptr;
HandlerFunction handler = nullptr;

void WINAPI ServiceMainTrampoline(DWORD argc, LPWSTR* argv) {
  std::vector<std::u16string> arguments;
  for (DWORD i = 0; i < argc; ++i) arguments.push_back(win32::FromWide(argv[i]));
  serviceMain(arguments);
}

void WINAPI HandlerTrampoline(DWORD control) {
  if (handler) handler(control);
}

}  // namespace

bool StartServiceCtrlDispatcher(const ServiceTableEntry& entry) {
  serviceMain = entry.serviceMain;
  WideZ name(entry.serviceName);
  SERVICE_TABLE_ENTRYW table[2] = {{name.Mutable(), &ServiceMainTrampoline}, {nullptr, nullptr}};
  return ::StartServiceCtrlDispatcherW(table) != FALSE;
}

ServiceStatusHandle RegisterServiceCtrlHandler(std::u16string_view serviceName,
                                               HandlerFunction function) {
  handler = function;
  return ::RegisterServiceCtrlHandlerW(WideZ(serviceName), &HandlerTrampoline);
}

bool SetServiceStatus(ServiceStatusHandle handle, const ServiceStatus& status) {
  SERVICE_STATUS reported{status.serviceType,   status.currentState,
                          status.controlsAccepted, status.win32ExitCode,
                          status.serviceSpecificExitCode, status.checkPoint,
                          status.waitHint};
  return ::SetServiceStatus(static_cast<SERVICE_STATUS_HANDLE>(handle), &reported) != FALSE;
}

}  // namespace platform
