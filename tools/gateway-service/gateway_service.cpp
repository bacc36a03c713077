#include "gateway_service.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "gateway_settings.h"
#include "platform/clock.h"
#include "platform/services.h"

namespace gateway {
namespace {

struct ServiceState {
  std::mutex mutex;
  std::condition_variable stopRequested;
  bool stopping = false;
  platform::ServiceStatusHandle statusHandle = nullptr;
  platform::ServiceStatus status;
  GatewaySettings settings;
  int exitCode = 0;
};

ServiceState& State() {
  static ServiceState state;
  return state;
}

void Report(std::uint32_t state, std::uint32_t checkPoint, std::uint32_t waitHint,
            std::uint32_t specificExitCode = 0) {
  ServiceState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.status.serviceType = platform::kServiceWin32OwnProcess;
  s.status.currentState = state;
  s.status.controlsAccepted = state == platform::kServiceRunning ? platform::kServiceAcceptStop : 0;
  s.status.win32ExitCode = specificExitCode ? platform::Status{platform::kServiceSpecificError} : 0;
  s.status.serviceSpecificExitCode = specificExitCode;
  s.status.checkPoint = checkPoint;
  s.status.waitHint = waitHint;
  platform::SetServiceStatus(s.statusHandle, s.status);
}

// Reports `count` pending steps, checkpoints `first`..`count`, one step apart;
// at `stallAt` the checkpoint stands still for the stall time.
void Progress(std::uint32_t state, std::uint32_t first, std::uint32_t count, std::uint32_t waitHint,
              std::uint32_t stallAt, const GatewaySettings& settings) {
  for (std::uint32_t checkPoint = first; checkPoint <= count; ++checkPoint) {
    Report(state, checkPoint, waitHint);
    platform::Sleep(checkPoint == stallAt ? settings.stallTime : settings.stepTime);
  }
}

void Handler(std::uint32_t control) {
  ServiceState& s = State();
  if (control != platform::kServiceControlStop) return;  // an interrogation needs no answer
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.stopping) return;
    s.stopping = true;
  }
  Report(platform::kServiceStopPending, 1, s.settings.stopWaitHint);
  s.stopRequested.notify_all();
}

void ServiceMain(const std::vector<std::u16string>& arguments) {
  ServiceState& s = State();
  std::u16string name = arguments.empty() ? std::u16string() : arguments[0];
  s.settings = LoadSettings(name);
  s.exitCode = static_cast<int>(s.settings.exitCode);
  s.statusHandle = platform::RegisterServiceCtrlHandler(name, Handler);
  if (!s.statusHandle) return;
  const GatewaySettings& settings = s.settings;

  Progress(platform::kServiceStartPending, 1, settings.startCheckpoints, settings.startWaitHint,
           settings.startStallAt, settings);
  if (settings.startFailure) {
    Report(platform::kServiceStopped, 0, 0, settings.startFailure);
    return;
  }
  Report(platform::kServiceRunning, 0, 0);
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    s.stopRequested.wait(lock, [&] { return s.stopping; });
  }
  // The handler has reported checkpoint 1 already.
  platform::Sleep(settings.stopStallAt == 1 ? settings.stallTime : settings.stepTime);
  Progress(platform::kServiceStopPending, 2, settings.stopCheckpoints, settings.stopWaitHint,
           settings.stopStallAt, settings);
  Report(platform::kServiceStopped, 0, 0);
}

}  // namespace

ServiceRunResult RunAsService() {
  // The name is not used for a service in its own process.
  platform::ServiceTableEntry entry{u"", ServiceMain};
  if (!platform::StartServiceCtrlDispatcher(entry)) return {false, 0};
  return {true, State().exitCode};
}

}  // namespace gateway
