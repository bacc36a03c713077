#include "toolkit/registry/installed_service.h"

#include <cstdint>

#include "platform/services.h"
#include "toolkit/setup/message_sink.h"
#include "toolkit/setup/setup_status.h"

namespace setup {

void StopInstalledService(ServiceControl& service) {
  std::uint32_t state = 0;
  if (!service.QueryState(state) || service.pathName.empty()) Fail(kSetupMissing);
  Report(kLevelProgress, u"Stopping services");
  if (state != platform::kServiceStopped && !service.Stop(10)) Fail(kSetupMissing);
}

}  // namespace setup
