#include "tavrix_setup/installed_service.h"

#include <cstdint>

#include "platform/services.h"
#include "toolkit/setup/message_sink.h"
#include "toolkit/setup/setup_status.h"

namespace tavrix {

std::u16string ReadingConfiguration(std::u16string_view serviceName) {
  setup::Report(setup::kLevelProgress, u"Reading configuration");
  std::u16string keyName = setup::ServiceKeyPath(serviceName);
  setup::Report(setup::kLevelDetail, u"sServiceName = %s; sKeyName=%s", serviceName, keyName);
  return keyName;
}

void StopInstalledService(setup::ServiceControl& service) {
  std::uint32_t state = 0;
  if (!service.QueryState(state) || service.pathName.empty()) setup::Fail(setup::kSetupMissing);
  setup::Report(setup::kLevelProgress, u"Stopping services");
  if (state != platform::kServiceStopped && !service.Stop(10)) setup::Fail(setup::kSetupMissing);
}

}  // namespace tavrix
