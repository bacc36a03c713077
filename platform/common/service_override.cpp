#include "platform/services.h"

namespace platform {

ServiceOperations& ServiceOverride() {
  static ServiceOperations operations = RealServices();
  return operations;
}

ScHandle OpenSCManager(std::optional<std::u16string_view> machineName,
                       std::optional<std::u16string_view> databaseName, std::uint32_t desiredAccess) {
  return ServiceOverride().openSCManager(machineName, databaseName, desiredAccess);
}

ScHandle OpenService(ScHandle manager, std::u16string_view serviceName, std::uint32_t desiredAccess) {
  return ServiceOverride().openService(manager, serviceName, desiredAccess);
}

ScHandle CreateService(ScHandle manager, std::u16string_view serviceName,
                       std::optional<std::u16string_view> displayName, std::uint32_t desiredAccess,
                       std::uint32_t serviceType, std::uint32_t startType, std::uint32_t errorControl,
                       std::u16string_view binaryPathName) {
  return ServiceOverride().createService(manager, serviceName, displayName, desiredAccess, serviceType,
                                         startType, errorControl, binaryPathName);
}

bool ChangeServiceConfig(ScHandle service, std::uint32_t serviceType, std::uint32_t startType,
                         std::uint32_t errorControl, std::optional<std::u16string_view> binaryPathName,
                         std::optional<std::u16string_view> displayName) {
  return ServiceOverride().changeServiceConfig(service, serviceType, startType, errorControl,
                                               binaryPathName, displayName);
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

bool GetServiceDisplayName(ScHandle manager, std::u16string_view serviceName,
                           std::u16string* displayName, std::uint32_t* bufferChars) {
  return ServiceOverride().getServiceDisplayName(manager, serviceName, displayName, bufferChars);
}

bool CloseServiceHandle(ScHandle handle) { return ServiceOverride().closeServiceHandle(handle); }

}  // namespace platform
