// The service control manager's edges: names, databases, controls, starts.
#include <string>
#include <vector>

#include "platform/services.h"
#include "platform/status.h"
#include "probe_report.h"

namespace probe {

using namespace platform;

namespace {

std::string ManagerOutcome(std::optional<std::u16string_view> machine, std::optional<std::u16string_view> database) {
  SetLastError(0);
  ScHandle manager = OpenSCManager(machine, database, kScManagerConnect);
  std::string outcome = Outcome(manager != nullptr);
  if (manager) CloseServiceHandle(manager);
  return outcome;
}

std::string StatusText(const ServiceStatus& s) {
  return "state " + Number(s.currentState) + " exit " + Number(s.win32ExitCode) + " specific " +
         Number(s.serviceSpecificExitCode) + " accepts " + Number(s.controlsAccepted);
}

}  // namespace

void ProbeServices() {
  Area("services");
  Case("manager, local", ManagerOutcome(std::nullopt, std::nullopt));
  Case("manager, empty machine name", ManagerOutcome(u"", std::nullopt));
  Case("manager, unknown machine", ManagerOutcome(u"NOSUCHMACHINE", std::nullopt));
  Case("manager, unknown machine with backslashes", ManagerOutcome(u"\\\\NOSUCHMACHINE", std::nullopt));
  Case("manager, ServicesActive", ManagerOutcome(std::nullopt, u"ServicesActive"));
  Case("manager, servicesactive", ManagerOutcome(std::nullopt, u"servicesactive"));
  Case("manager, ServicesFailed", ManagerOutcome(std::nullopt, u"ServicesFailed"));
  Case("manager, unknown database", ManagerOutcome(std::nullopt, u"NoSuchDatabase"));

  ScHandle manager = OpenSCManager(std::nullopt, std::nullopt, kScManagerAllAccess);
  auto create = [&](std::u16string_view name, std::u16string_view image) {
    SetLastError(0);
    return CreateService(manager, name, u"Zentris Probe", kServiceAllAccess, kServiceWin32OwnProcess,
                         kServiceDemandStart, kServiceErrorNormal, image);
  };
  auto createOutcome = [&](std::u16string_view name, std::u16string_view image) {
    ScHandle service = create(name, image);
    std::string outcome = Outcome(service != nullptr);
    if (service) {
      DeleteService(service);
      CloseServiceHandle(service);
    }
    return outcome;
  };
  Case("create, name of 256", createOutcome(std::u16string(256, u's'), u"C:\\x.exe"));
  Case("create, name of 257", createOutcome(std::u16string(257, u's'), u"C:\\x.exe"));
  Case("create, empty name", createOutcome(u"", u"C:\\x.exe"));
  Case("create, name with a slash", createOutcome(u"Zentris/Probe", u"C:\\x.exe"));
  Case("create, name with a backslash", createOutcome(u"Zentris\\Probe", u"C:\\x.exe"));
  Case("create, empty image", createOutcome(u"ZentrisProbeEmpty", u""));

  ScHandle service = create(u"ZentrisProbe", u"C:\\ZentrisProbe\\missing.exe");
  Case("create", Outcome(service != nullptr));
  Case("create again in other case", Outcome(create(u"ZENTRISPROBE", u"C:\\x.exe") != nullptr));
  Case("create with the display name of another",
       Outcome(CreateService(manager, u"ZentrisProbeTwo", u"Zentris Probe", kServiceAllAccess, kServiceWin32OwnProcess,
                             kServiceDemandStart, kServiceErrorNormal, u"C:\\x.exe") != nullptr));
  ScHandle byCase = OpenService(manager, u"zentrisprobe", kServiceQueryStatus);
  Case("open in other case", Outcome(byCase != nullptr));
  if (byCase) CloseServiceHandle(byCase);
  Case("open missing", Outcome(OpenService(manager, u"ZentrisNoSuch", kServiceQueryStatus) != nullptr));
  Case("open empty name", Outcome(OpenService(manager, u"", kServiceQueryStatus) != nullptr));
  ScHandle cyrillic = CreateService(manager, u"ZentrisProbeСлужба", u"Zentris Probe Служба", kServiceAllAccess,
                                    kServiceWin32OwnProcess, kServiceDemandStart, kServiceErrorNormal, u"C:\\x.exe");
  ScHandle cyrillicByCase = OpenService(manager, u"ZENTRISPROBEСЛУЖБА", kServiceQueryStatus);
  Case("open, Cyrillic in other case", Outcome(cyrillicByCase != nullptr));
  if (cyrillicByCase) CloseServiceHandle(cyrillicByCase);
  if (cyrillic) {
    DeleteService(cyrillic);
    CloseServiceHandle(cyrillic);
  }
  Case("open by display name", Outcome(OpenService(manager, u"Zentris Probe", kServiceQueryStatus) != nullptr));

  ServiceStatus status;
  Case("status of a new service",
       After(QueryServiceStatus(service, &status), [&] { return std::string() + " " + StatusText(status); }));
  for (std::uint32_t control : {0u, kServiceControlStop, kServiceControlPause, kServiceControlInterrogate,
                                kServiceControlShutdown, 0x7Fu, 0x80u, 0xFFu, 0x100u}) {
    status = {};
    Case("control " + Hex(control) + " of a stopped service",
         After(ControlService(service, control, &status), [&] { return std::string() + " " + StatusText(status); }));
  }
  Case("start with a missing image", Outcome(StartService(service)));
  status = {};
  QueryServiceStatus(service, &status);
  Case("status after a failed start", StatusText(status));
  ServiceStatusProcess process;
  Case("status ex after a failed start", After(QueryServiceStatusEx(service, &process), [&] {
         return std::string() + " pid " + std::string(process.processId ? "set" : "0") + " flags " +
                Number(process.serviceFlags);
       }));
  ServiceConfig config;
  Case("config", After(QueryServiceConfig(service, &config), [&] {
         return std::string() + " type " + Number(config.serviceType) + " start " + Number(config.startType) +
                " error " + Number(config.errorControl) + " image " + Text(config.binaryPathName) + " display " +
                Text(config.displayName);
       }));
  Case("change start type to disabled", Outcome(ChangeServiceConfig(service, kServiceNoChange, kServiceDisabledStart,
                                                                    kServiceNoChange, std::nullopt, std::nullopt)));
  Case("start a disabled service", Outcome(StartService(service)));
  Case("change start type to 7",
       Outcome(ChangeServiceConfig(service, kServiceNoChange, 7, kServiceNoChange, std::nullopt, std::nullopt)));
  Case("change type to a driver", Outcome(ChangeServiceConfig(service, kServiceKernelDriver, kServiceNoChange,
                                                              kServiceNoChange, std::nullopt, std::nullopt)));
  ChangeServiceConfig(service, kServiceNoChange, kServiceDemandStart, kServiceNoChange, std::nullopt, std::nullopt);
  for (std::uint32_t room : {0u, 1u, 13u, 14u, 64u}) {
    std::u16string display;
    std::uint32_t chars = room;
    SetLastError(0);
    bool ok = GetServiceDisplayName(manager, u"ZentrisProbe", &display, &chars);
    Case("display name into " + Number(room),
         After(ok, [&] { return std::string() + " chars " + Number(chars) + " " + Text(display); }));
  }
  std::u16string display;
  std::uint32_t chars = 64;
  Case("display name of a missing service",
       Outcome(GetServiceDisplayName(manager, u"ZentrisNoSuch", &display, &chars)));

  ScHandle second = OpenService(manager, u"ZentrisProbe", kServiceAllAccess);
  Case("delete", Outcome(DeleteService(service)));
  Case("delete again", Outcome(DeleteService(service)));
  Case("start when marked for deletion", Outcome(StartService(second)));
  Case("open when marked for deletion", Outcome(OpenService(manager, u"ZentrisProbe", kServiceQueryStatus) != nullptr));
  Case("create when marked for deletion", Outcome(create(u"ZentrisProbe", u"C:\\x.exe") != nullptr));
  Case("status when marked for deletion",
       After(QueryServiceStatus(second, &status), [&] { return std::string() + " " + StatusText(status); }));
  CloseServiceHandle(service);
  CloseServiceHandle(second);
  // Before any other open: a new handle may take the closed one's value.
  Case("close twice", Outcome(CloseServiceHandle(second)));
  Case("open after the last handle", Outcome(OpenService(manager, u"ZentrisProbe", kServiceQueryStatus) != nullptr));
  ScHandle two = OpenService(manager, u"ZentrisProbeTwo", kServiceAllAccess);
  if (two) {
    DeleteService(two);
    CloseServiceHandle(two);
  }
  ScHandle connectOnly = OpenSCManager(std::nullopt, std::nullopt, kScManagerConnect);
  Case("create without the right",
       Outcome(CreateService(connectOnly, u"ZentrisProbeRight", u"x", kServiceAllAccess, kServiceWin32OwnProcess,
                             kServiceDemandStart, kServiceErrorNormal, u"C:\\x.exe") != nullptr));
  CloseServiceHandle(connectOnly);
  CloseServiceHandle(manager);
}

}  // namespace probe
