// The MS Mail gateway service of the older product generation. Its
// executable cannot be trusted to unregister it, so it is deleted directly
// in the service control manager.
#include <cstdint>
#include <string>

#include "platform/registry.h"
#include "platform/services.h"
#include "tavrix_setup/tavrix.h"
#include "toolkit/registry/registry_key.h"
#include "toolkit/registry/service_control.h"
#include "toolkit/registry/service_handle.h"
#include "toolkit/setup/message_sink.h"
#include "toolkit/setup/setup_status.h"

namespace tavrix {
namespace {

constexpr char16_t kOldServiceName[] = u"KELDRIM MS-Zentris";
constexpr char16_t kOldServiceConfigKey[] = u"software\\keldrim\\services\\Tavrix\\currentversion";
constexpr char16_t kOldServiceKey[] = u"system\\currentcontrolset\\services\\KELDRIM MS-Zentris";
constexpr char16_t kOldEventLogKey[] =
    u"system\\currentcontrolset\\services\\EventLog\\Application\\ZENTRIS.Tavrix";

void ReportDeletionRefused(platform::Status error) {
  switch (error) {
    case platform::kAccessDenied:
      setup::Report(setup::kLevelDetail, u"ACCESS_DENIED");
      break;
    case platform::kInvalidHandle:
      setup::Report(setup::kLevelDetail, u"INVALID HANLDE");
      break;
    case platform::kServiceMarkedForDelete:
      setup::Report(setup::kLevelDetail, u"MARKED FOR DELETE");
      break;
    default:
      break;
  }
  setup::Report(setup::kLevelDetail, u"Failed to mark the servce for deletion");
}

}  // namespace

int MarkServiceForDeletion(std::u16string_view serviceName) {
  setup::ServiceHandle manager(
      platform::OpenSCManager(std::nullopt, std::nullopt, platform::kScManagerAllAccess));
  if (!manager) {
    setup::Report(setup::kLevelDetail, u"Couldn't get the service control manager!");
    return 1;
  }
  // Declared after the manager, so it is closed first.
  setup::ServiceHandle service(platform::OpenService(manager.Get(), serviceName, platform::kServiceAllAccess));
  if (!service) {
    setup::Report(setup::kLevelDetail, u"Failed to open the service for deletion");
    return 1;
  }
  if (platform::DeleteService(service.Get())) {
    setup::Report(setup::kLevelDetail, u"The service was marked for deletion");
    return 0;
  }
  ReportDeletionRefused(platform::GetLastError());
  return 1;
}

void RemoveOldGatewayService() {
  setup::Report(setup::kLevelDetail, u"Removing old ZENTRIS Plus service");
  setup::ServiceControl old(kOldServiceName, kOldServiceConfigKey);
  std::uint32_t state = 0;
  if (!old.QueryState(state)) {
    setup::Report(setup::kLevelDetail, u"Old ZENTRIS Plus service not found");
    return;
  }
  // "ImagePath" is usually an expandable string, which reads as a failure
  // but still delivers its text: only an empty text counts.
  std::u16string imagePath;
  {
    setup::RegistryKey serviceKey(platform::HkeyLocalMachine());
    serviceKey.Open(kOldServiceKey);
    serviceKey.ReadString(u"ImagePath", imagePath);
  }
  if (imagePath.empty()) {
    setup::Report(setup::kLevelDetail, u"Error: Unable to find path of executable");
    setup::Fail(setup::kSetupMissing);
  }
  if (state != platform::kServiceStopped && !old.Stop(10)) {
    setup::Report(setup::kLevelDetail, u"Error: Unable to stop ZENTRIS Plus for MS Mail");
    setup::Fail(setup::kSetupMissing);
  }
  if (MarkServiceForDeletion(kOldServiceName) != 0) return;
  platform::RegDeleteKey(platform::HkeyLocalMachine(), kOldEventLogKey);
  setup::Report(setup::kLevelDetail, u"Old ZENTRIS Plus service removed");
}

}  // namespace tavrix
