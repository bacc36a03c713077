// The service control manager of the emulated machine, against the Win32
// results it has to reproduce.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "machine_admin/service_settings.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/unique_handle.h"
#include "support/gateway_service.h"
#include "support/temp_machine.h"
#include "toolkit/registry/service_handle.h"

namespace platform {
namespace {

using setup::ServiceHandle;
using zentris::test::TempMachine;

constexpr char16_t kKey[] = u"SYSTEM\\CurrentControlSet\\Services\\Probe";

ServiceHandle Manager() { return ServiceHandle(OpenSCManager(std::nullopt, std::nullopt, kScManagerAllAccess)); }

ServiceHandle Create(const ServiceHandle& manager, std::u16string_view name = u"Probe",
                     std::optional<std::u16string_view> display = u"Probe Service",
                     std::u16string_view path = u"C:\\Gateway\\probe.exe") {
  return ServiceHandle(CreateService(manager.Get(), name, display, kServiceAllAccess, kServiceWin32OwnProcess,
                                     kServiceDemandStart, kServiceErrorNormal, path));
}

ServiceHandle Open(const ServiceHandle& manager, std::u16string_view name = u"Probe") {
  return ServiceHandle(OpenService(manager.Get(), name, kServiceAllAccess));
}

struct Value {
  Status status = kSuccess;
  std::uint32_t type = 0;
  std::u16string text;
};

Value ReadValue(std::u16string_view key, std::u16string_view name) {
  UniqueKey handle;
  Value value;
  value.status = RegOpenKeyEx(HkeyLocalMachine(), key, 0, kKeyRead, handle.Receive());
  if (value.status != kSuccess) return value;
  std::uint8_t data[1024] = {};
  std::uint32_t size = sizeof data;
  value.status = RegQueryValueEx(handle.Get(), name, &value.type, data, &size);
  value.text.assign(reinterpret_cast<const char16_t*>(data), size / 2);
  if (!value.text.empty() && value.text.back() == u'\0') value.text.pop_back();
  return value;
}

TEST(ServiceManager, MissingServiceIsNotOpened) {
  TempMachine machine;
  ServiceHandle manager = Manager();
  ASSERT_TRUE(manager);
  EXPECT_EQ(OpenService(manager.Get(), u"Probe", kServiceAllAccess), nullptr);
  EXPECT_EQ(GetLastError(), kServiceDoesNotExist);
  std::u16string name;
  std::uint32_t room = 512;
  EXPECT_FALSE(GetServiceDisplayName(manager.Get(), u"Probe", &name, &room));
  EXPECT_EQ(GetLastError(), kServiceDoesNotExist);
}

TEST(ServiceManager, CreatedServiceIsConfiguredInTheRegistryAndStopped) {
  TempMachine machine;
  ServiceHandle manager = Manager();
  ServiceHandle service = Create(manager);
  ASSERT_TRUE(service);

  Value image = ReadValue(kKey, u"ImagePath");
  EXPECT_EQ(image.status, kSuccess);
  EXPECT_EQ(image.type, kRegExpandSz);
  EXPECT_EQ(image.text, u"C:\\Gateway\\probe.exe");
  Value display = ReadValue(kKey, u"DisplayName");
  EXPECT_EQ(display.type, kRegSz);
  EXPECT_EQ(display.text, u"Probe Service");

  ServiceStatus status;
  status.currentState = 99;
  ASSERT_TRUE(QueryServiceStatus(service.Get(), &status));
  EXPECT_EQ(status.currentState, kServiceStopped);
  EXPECT_EQ(status.checkPoint, 0u);
  EXPECT_EQ(status.waitHint, 0u);
  EXPECT_EQ(status.serviceType, kServiceWin32OwnProcess);

  status = {};
  EXPECT_FALSE(ControlService(service.Get(), kServiceControlInterrogate, &status));
  EXPECT_EQ(GetLastError(), kServiceNotActive);
  EXPECT_EQ(status.currentState, kServiceStopped);
  EXPECT_FALSE(ControlService(service.Get(), kServiceControlStop, &status));
  EXPECT_EQ(GetLastError(), kServiceNotActive);

  ServiceConfig config;
  ASSERT_TRUE(QueryServiceConfig(service.Get(), &config));
  EXPECT_EQ(config.binaryPathName, u"C:\\Gateway\\probe.exe");
  EXPECT_EQ(config.startType, kServiceDemandStart);
  EXPECT_EQ(config.displayName, u"Probe Service");
  EXPECT_EQ(config.serviceStartName, u"LocalSystem");
}

TEST(ServiceManager, DisplayNameNeedsRoomForItsTerminator) {
  TempMachine machine;
  ServiceHandle manager = Manager();
  ServiceHandle service = Create(manager);
  std::u16string name;
  std::uint32_t room = 512;
  ASSERT_TRUE(GetServiceDisplayName(manager.Get(), u"PROBE", &name, &room));
  EXPECT_EQ(name, u"Probe Service");
  EXPECT_EQ(room, 13u);
  name = u"untouched";
  room = 13;
  EXPECT_FALSE(GetServiceDisplayName(manager.Get(), u"Probe", &name, &room));
  EXPECT_EQ(GetLastError(), kInsufficientBuffer);
  EXPECT_EQ(room, 13u);
  EXPECT_EQ(name, u"untouched");
  // Without a display name the service's own name stands in.
  ServiceHandle plain = Create(manager, u"Plain", std::nullopt);
  room = 512;
  ASSERT_TRUE(GetServiceDisplayName(manager.Get(), u"plain", &name, &room));
  EXPECT_EQ(name, u"Plain");
}

TEST(ServiceManager, CreationRefusals) {
  TempMachine machine;
  ServiceHandle manager = Manager();
  ServiceHandle first = Create(manager);
  ASSERT_TRUE(first);
  struct Case {
    const char* title;
    std::u16string name;
    std::optional<std::u16string> display;
    std::u16string path;
    Status status;
  };
  const Case cases[] = {
      {"same name in other letters", u"PROBE", u"Other", u"C:\\x.exe", kServiceExists},
      {"display name of another", u"Other", u"probe service", u"C:\\x.exe", kDuplicateServiceName},
      {"display name that is another's name", u"Other", u"Probe", u"C:\\x.exe", kDuplicateServiceName},
      {"name that is another's display name", u"Probe Service", std::nullopt, u"C:\\x.exe", kDuplicateServiceName},
      {"empty name", u"", std::nullopt, u"C:\\x.exe", kInvalidName},
      {"name with a backslash", u"a\\b", std::nullopt, u"C:\\x.exe", kInvalidName},
      {"no image path", u"Other", std::nullopt, u"", kInvalidParameter},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    std::optional<std::u16string_view> display;
    if (c.display) display = *c.display;
    EXPECT_FALSE(Create(manager, c.name, display, c.path));
    EXPECT_EQ(GetLastError(), c.status);
  }
  EXPECT_FALSE(ServiceHandle(CreateService(manager.Get(), u"Other", std::nullopt, kServiceAllAccess,
                                           kServiceWin32OwnProcess, kServiceBootStart, kServiceErrorNormal,
                                           u"C:\\x.exe")));
  EXPECT_EQ(GetLastError(), kInvalidParameter);
  ServiceHandle connectOnly(OpenSCManager(std::nullopt, std::nullopt, kScManagerConnect));
  EXPECT_FALSE(Create(connectOnly, u"Other", std::nullopt));
  EXPECT_EQ(GetLastError(), kAccessDenied);
}

TEST(ServiceManager, DeletedServiceGoesWithItsLastHandle) {
  TempMachine machine;
  ServiceHandle manager = Manager();
  {
    ServiceHandle service = Create(manager);
    ServiceHandle second = Open(manager, u"probe");
    ASSERT_TRUE(DeleteService(service.Get()));
    EXPECT_FALSE(DeleteService(service.Get()));
    EXPECT_EQ(GetLastError(), kServiceMarkedForDelete);
    EXPECT_FALSE(DeleteService(second.Get()));
    EXPECT_EQ(GetLastError(), kServiceMarkedForDelete);
    // Still there while handles are open, but it cannot come back or start.
    EXPECT_TRUE(Open(manager));
    EXPECT_FALSE(Create(manager));
    EXPECT_EQ(GetLastError(), kServiceMarkedForDelete);
    EXPECT_FALSE(StartService(service.Get()));
    EXPECT_EQ(GetLastError(), kServiceMarkedForDelete);
    service.Reset();
    EXPECT_TRUE(Open(manager));
  }
  EXPECT_FALSE(Open(manager));
  EXPECT_EQ(GetLastError(), kServiceDoesNotExist);
  EXPECT_EQ(ReadValue(kKey, u"ImagePath").status, kFileNotFound);
  // The name is free again.
  EXPECT_TRUE(Create(manager));
}

TEST(ServiceManager, MachineMayRefuseTheDeletion) {
  TempMachine machine;
  ServiceHandle manager = Manager();
  ServiceHandle service = Create(manager);
  ASSERT_TRUE(posix::SetServiceDeletionRefused(u"Probe", true));
  EXPECT_FALSE(DeleteService(service.Get()));
  EXPECT_EQ(GetLastError(), kAccessDenied);
  service.Reset();
  EXPECT_TRUE(Open(manager));
  EXPECT_FALSE(posix::SetServiceDeletionRefused(u"Absent", true));
}

TEST(ServiceManager, HandlesOfEndedProcessesHoldNothing) {
  TempMachine machine;
  ServiceHandle manager = Manager();
  ServiceHandle service = Create(manager);
  int toChild[2];
  int toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  pid_t child = fork();
  if (child == 0) {
    // Opens a handle of its own and ends without closing it.
    ServiceHandle own(OpenService(Manager().Get(), u"Probe", kServiceAllAccess));
    char byte = own ? 'y' : 'n';
    (void)!write(toParent[1], &byte, 1);
    (void)!read(toChild[0], &byte, 1);
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(toParent[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  ASSERT_TRUE(DeleteService(service.Get()));
  service.Reset();
  EXPECT_TRUE(Open(manager)) << "the other process still holds it";
  (void)!write(toChild[1], &byte, 1);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_FALSE(Open(manager));
  EXPECT_EQ(GetLastError(), kServiceDoesNotExist);
  for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(fd);
}

TEST(ServiceManager, AKeyWithATypeIsAServiceWithoutCreation) {
  TempMachine machine;
  UniqueKey key;
  ASSERT_EQ(RegCreateKeyEx(HkeyLocalMachine(), kKey, u"", kRegOptionNonVolatile, kKeyAllAccess, key.Receive(), nullptr),
            kSuccess);
  std::u16string path = u"C:\\Old\\gateway.exe";
  ASSERT_EQ(RegSetValueEx(key.Get(), u"ImagePath", kRegExpandSz, reinterpret_cast<const std::uint8_t*>(path.c_str()),
                          static_cast<std::uint32_t>((path.size() + 1) * 2)),
            kSuccess);
  ServiceHandle manager = Manager();
  EXPECT_FALSE(Open(manager)) << "no Type yet";
  std::uint32_t type = kServiceWin32OwnProcess;
  ASSERT_EQ(RegSetValueEx(key.Get(), u"Type", kRegDword, reinterpret_cast<const std::uint8_t*>(&type), 4), kSuccess);
  key.Reset();
  ServiceHandle service = Open(manager);
  ASSERT_TRUE(service);
  ServiceConfig config;
  ASSERT_TRUE(QueryServiceConfig(service.Get(), &config));
  EXPECT_EQ(config.binaryPathName, path);
  EXPECT_EQ(config.displayName, u"Probe");
}

TEST(ServiceManager, StartOfAMissingProgramFailsAndLeavesItStopped) {
  TempMachine machine;
  ServiceHandle manager = Manager();
  ServiceHandle service = Create(manager);
  EXPECT_FALSE(StartService(service.Get()));
  EXPECT_EQ(GetLastError(), kFileNotFound);
  ServiceStatus status;
  ASSERT_TRUE(QueryServiceStatus(service.Get(), &status));
  EXPECT_EQ(status.currentState, kServiceStopped);
  EXPECT_EQ(status.win32ExitCode, kFileNotFound);
}

TEST(ServiceManager, AServiceWhoseProcessDiedReadsAsStoppedWithExitCode1067) {
  TempMachine machine;
  zentris::test::InstallGatewayService(u"C:\\Gateway\\probe.exe");
  ServiceHandle manager = Manager();
  ServiceHandle service = Create(manager);
  ASSERT_TRUE(StartService(service.Get())) << GetLastError();
  ServiceStatusProcess status;
  ASSERT_TRUE(QueryServiceStatusEx(service.Get(), &status));
  ASSERT_NE(status.processId, 0u);
  ASSERT_EQ(kill(static_cast<pid_t>(status.processId), SIGKILL), 0);
  // The manager learns of the end on its next look at the service.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (QueryServiceStatusEx(service.Get(), &status) && status.status.currentState != kServiceStopped &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(status.status.currentState, kServiceStopped);
  EXPECT_EQ(status.status.win32ExitCode, kProcessAborted);
  EXPECT_EQ(status.status.win32ExitCode, 1067u);
  EXPECT_EQ(status.status.serviceSpecificExitCode, 0u);
  EXPECT_EQ(status.processId, 0u);
}

TEST(ServiceManager, ProgramThatIsNoServiceDoesNotConnect) {
  TempMachine machine;
  TempMachine::WriteFile(machine.Host(u"C:\\Gateway\\probe.exe"), "#!/bin/sh\nexit 0\n");
  ASSERT_EQ(chmod(machine.Host(u"C:\\Gateway\\probe.exe").c_str(), 0755), 0);
  ServiceHandle manager = Manager();
  ServiceHandle service = Create(manager);
  EXPECT_FALSE(StartService(service.Get()));
  EXPECT_EQ(GetLastError(), kServiceRequestTimeout);
  ServiceStatus status;
  ASSERT_TRUE(QueryServiceStatus(service.Get(), &status));
  EXPECT_EQ(status.currentState, kServiceStopped);
}

TEST(ServiceManager, HandlesAreChecked) {
  TempMachine machine;
  ServiceHandle manager = Manager();
  ServiceStatus status;
  EXPECT_FALSE(QueryServiceStatus(manager.Get(), &status));
  EXPECT_EQ(GetLastError(), kInvalidHandle);
  ServiceHandle service = Create(manager);
  ServiceHandle queryOnly(OpenService(manager.Get(), u"Probe", kServiceQueryStatus));
  EXPECT_FALSE(DeleteService(queryOnly.Get()));
  EXPECT_EQ(GetLastError(), kAccessDenied);
  ScHandle raw = OpenService(manager.Get(), u"Probe", kServiceAllAccess);
  EXPECT_TRUE(CloseServiceHandle(raw));
  EXPECT_FALSE(CloseServiceHandle(raw));
  EXPECT_EQ(GetLastError(), kInvalidHandle);
  EXPECT_EQ(OpenSCManager(std::nullopt, u"OtherDatabase", kScManagerAllAccess), nullptr);
  EXPECT_EQ(GetLastError(), kDatabaseDoesNotExist);
}

}  // namespace
}  // namespace platform
