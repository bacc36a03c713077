#include "toolkit/registry/service_control.h"

#include <algorithm>

#include "platform/clock.h"
#include "toolkit/files/run_process.h"
#include "toolkit/registry/registry_key.h"
#include "toolkit/registry/service_command_line.h"
#include "toolkit/setup/message_sink.h"
#include "toolkit/setup/service_names.h"

namespace setup {
namespace {

constexpr std::uint32_t kDisplayNameRoom = 512;  // characters
constexpr std::uint32_t kPollMs = 1000;

// Checkpoints and wait hints are DWORDs that the messages print with %d.
std::int32_t AsPrinted(std::uint32_t value) { return static_cast<std::int32_t>(value); }

}  // namespace

std::u16string ServiceKeyPath(std::u16string_view serviceName) {
  return u"software\\keldrim\\services\\" + ShortServiceName(serviceName) + u"\\currentversion";
}

ServiceControl::ServiceControl(std::u16string name, std::u16string pathName, std::u16string description)
    : name(std::move(name)), pathName(std::move(pathName)), description(std::move(description)) {
  keyPath = ServiceKeyPath(this->name);
}

ServiceControl::ServiceControl(std::u16string name, std::u16string keyPath)
    : name(std::move(name)), keyPath(std::move(keyPath)) {
  RegistryKey key(platform::HkeyLocalMachine(), this->keyPath);
  key.ReadString(u"PathName", pathName);
  key.ReadString(u"Description", description);
  key.ReadString(u"Version", version);
  if (!Open()) return;
  ServiceHandle manager(platform::OpenSCManager(std::nullopt, std::nullopt, platform::kScManagerAllAccess));
  if (!manager) return;
  std::u16string displayName;
  std::uint32_t room = kDisplayNameRoom;
  if (platform::GetServiceDisplayName(manager.Get(), this->name, &displayName, &room)) {
    description = displayName;
  }
}

int ServiceControl::Open() {
  if (handle) return 1;
  ServiceHandle manager(platform::OpenSCManager(std::nullopt, std::nullopt, platform::kScManagerAllAccess));
  if (!manager) {
    Report(kLevelDetail, u"Service - Unable to access service control manager");
    return 0;
  }
  handle.Reset(platform::OpenService(manager.Get(), name, platform::kServiceAllAccess));
  if (!handle) {
    Report(kLevelDetail, u"Service - Unable to open service '%s'", name);
    return 0;
  }
  return 1;
}

bool ServiceControl::QueryStatus(platform::ServiceStatus& status) {
  // A failed query leaves the last status seen in place.
  platform::ServiceStatus fresh;
  if (!platform::QueryServiceStatus(handle.Get(), &fresh)) return false;
  status = fresh;
  return true;
}

int ServiceControl::QueryState(std::uint32_t& state) {
  if (!Open()) return 0;
  platform::ServiceStatus status;
  // Interrogating fails for a stopped service; its status query still answers.
  if (platform::ControlService(handle.Get(), platform::kServiceControlInterrogate, &status) ||
      QueryStatus(status)) {
    state = status.currentState;
    return 1;
  }
  Report(kLevelDetail, u"Service - Unable to query service '%s'", name);
  return 0;
}

int ServiceControl::Start() {
  if (!Open()) return 0;
  Report(kLevelProgress, u"Starting %s", description);
  platform::ServiceStatus status;
  if (!platform::StartService(handle.Get()) || !QueryStatus(status)) {
    Report(kLevelDetail, u"Service - Unable to start service '%s'", name);
    return 0;
  }
  // The service must advance its checkpoint within every wait hint it
  // announces; there is no other limit on how long a start may take.
  std::optional<std::uint32_t> previous;
  for (;;) {
    if (status.currentState == platform::kServiceStopped) break;
    if (status.currentState == platform::kServiceRunning) {
      Report(kLevelDetail, u"Service - Started service '%s'", name);
      return 1;
    }
    if (previous && status.checkPoint <= *previous) {
      Report(kLevelDetail, u"Service - Start Service '%s' timed out (checkpoint %d, %d ms", name,
             AsPrinted(status.checkPoint), AsPrinted(status.waitHint));
      return 0;
    }
    previous = status.checkPoint;
    platform::Sleep(status.waitHint);
    if (!QueryStatus(status)) break;
  }
  Report(kLevelDetail, u"Service - Unable to start service '%s'", name);
  return 0;
}

int ServiceControl::Stop(int seconds) {
  if (!Open()) return 0;
  Report(kLevelProgress, u"Stopping %s", description);
  platform::ServiceStatus status;
  if (!platform::ControlService(handle.Get(), platform::kServiceControlStop, &status)) {
    Report(kLevelDetail, u"Service - Unable to stop service '%s'", name);
    return 0;
  }
  std::int64_t budget = std::max<std::int64_t>(0, std::int64_t{seconds} * 1000);

  // First follow the service's own progress, as long as its checkpoint moves.
  std::optional<std::uint32_t> previous;
  bool answered = QueryStatus(status);
  while (answered) {
    if (status.currentState == platform::kServiceStopped) return StoppedResult();
    if (previous && status.checkPoint <= *previous) {
      Report(kLevelDetail, u"Service - Stop Service '%s' timed out (checkpoint %d, %d ms", name,
             AsPrinted(status.checkPoint), AsPrinted(status.waitHint));
      break;
    }
    previous = status.checkPoint;
    budget = std::max<std::int64_t>(0, budget - status.waitHint);
    platform::Sleep(status.waitHint);
    answered = QueryStatus(status);
  }

  // Then spend what is left of the budget, polling once a second.
  if (status.currentState == platform::kServiceStopped) return StoppedResult();
  Report(kLevelDetail, u"Service - Stop Service '%s', waiting %d seconds", name, budget / 1000);
  while (budget != 0) {
    if (!QueryStatus(status)) break;
    if (status.currentState == platform::kServiceStopped) return StoppedResult();
    auto step = std::min<std::int64_t>(kPollMs, budget);
    platform::Sleep(static_cast<std::uint32_t>(step));
    budget -= step;
  }
  if (status.currentState == platform::kServiceStopped) return StoppedResult();
  Report(kLevelDetail, u"Service - Unable to stop service '%s'", name);
  return 0;
}

int ServiceControl::StoppedResult() {
  Report(kLevelDetail, u"Service - Stopped service '%s'", name);
  return 1;
}

int ServiceControl::Run(std::u16string_view switchText, std::optional<std::u16string_view> argument,
                        std::u16string_view failure) {
  if (files::RunProcess(ServiceCommandLine(pathName, switchText, argument), 1) == 0) return 1;
  Report(kLevelDetail, failure, name);
  return 0;
}

int ServiceControl::RunInstall(std::optional<std::u16string_view> argument) {
  if (pathName.empty()) return 0;
  Report(kLevelProgress, u"Installing %s", description);
  {
    RegistryKey key(platform::HkeyLocalMachine(), keyPath);
    key.WriteString(u"PathName", pathName);
    key.WriteString(u"Description", description);
  }
  return Run(u"-install", argument, u"Service - Unable to install service '%s'");
}

int ServiceControl::RunUpgrade(std::optional<std::u16string_view> argument) {
  if (pathName.empty()) return 0;
  Report(kLevelProgress, u"Upgrading %s", description);
  return Run(u"-update", argument, u"Service - Unable to upgrade service '%s'");
}

int ServiceControl::RunUninstall(bool erase, std::optional<std::u16string_view> argument) {
  if (pathName.empty()) return 0;
  Report(kLevelProgress, u"Uninstalling %s", description);
  if (erase) {
    Report(kLevelDetail, u"Service - Erasing service '%s'", name);
    return Run(u"-erase", argument, u"Service - Unable to uninstall service '%s'");
  }
  Report(kLevelDetail, u"Service - Removing service '%s'", name);
  return Run(u"-remove", argument, u"Service - Unable to uninstall service '%s'");
}

}  // namespace setup
