// An earlier product generation registered the gateway as "ZENTRIS.Quillex";
// an install removes that service and its event log source first.
#include "platform/registry.h"
#include "platform/services.h"
#include "quillex.h"
#include "toolkit/registry/registry_key.h"
#include "toolkit/registry/service_control.h"
#include "toolkit/setup/message_sink.h"
#include "toolkit/setup/setup_status.h"

namespace quillex {

void RemoveOldGatewayService() {
  using setup::kLevelDetail;
  using setup::Report;
  const std::u16string legacyName = u"ZENTRIS." + std::u16string(u"Quillex");

  Report(kLevelDetail, u"Removing old ZENTRIS Plus service");
  setup::ServiceControl service(legacyName, u"software\\keldrim\\services\\QUILLEX\\currentversion");
  std::uint32_t state = 0;
  if (!service.QueryState(state)) {
    Report(kLevelDetail, u"Old ZENTRIS Plus service not found");
    return;
  }

  // The path registered with the service control manager wins; whatever text
  // the read delivers replaces the recorded one.
  setup::RegistryKey registration(platform::HkeyLocalMachine());
  registration.Open(u"system\\currentcontrolset\\services\\ZENTRIS.QUILLEX");
  registration.ReadString(u"ImagePath", service.pathName);

  if (service.pathName.empty()) {
    Report(kLevelDetail, u"Error: Unable to find path of executable");
    setup::Fail(setup::kSetupMissing);
  }
  if (state != platform::kServiceStopped && !service.Stop(10)) {
    Report(kLevelDetail, u"Error: Unable to stop ZENTRIS Plus for Lotus Notes");
    setup::Fail(setup::kSetupMissing);
  }
  if (!service.RunUninstall(false, legacyName)) {
    Report(kLevelDetail, u"Error: Unable to uninstall ZENTRIS Plus for Lotus Notes");
    setup::Fail(setup::kSetupMissing);
  }
  platform::RegDeleteKey(platform::HkeyLocalMachine(),
                         u"system\\currentcontrolset\\services\\EventLog\\Application\\ZENTRIS.QUILLEX");
  Report(kLevelDetail, u"Old ZENTRIS Plus service removed");
}

}  // namespace quillex
