// Removal of the Lotus Notes connector: stop the service, let its executable
// remove the registration, drop the Managed Applications entry and delete the
// files of three package sections by replaying the archive log.
#include "platform/registry.h"
#include "quillex.h"
#include "toolkit/package/package_installer.h"
#include "toolkit/registry/installed_service.h"
#include "toolkit/registry/service_control.h"
#include "toolkit/setup/message_format.h"
#include "toolkit/setup/message_sink.h"
#include "toolkit/setup/service_names.h"
#include "toolkit/setup/setup_status.h"

namespace quillex {

int RemoveQuillex(setup::ParamList& list) {
  using setup::kLevelDetail;
  using setup::kLevelProgress;
  using setup::Report;

  Report(kLevelDetail, u"Starting uninstall of ZENTRIS Plus for Lotus Notes");
  std::u16string serviceName = list.Value(u"TargetService");
  if (serviceName.empty()) serviceName = kInstalledServiceName;
  const std::u16string shortName = setup::ShortServiceName(serviceName);
  const std::u16string settingsKey =
      setup::FormatText(u"software\\keldrim\\services\\%s\\currentversion", {shortName});
  const std::u16string managedKeyPath = u"software\\KELDRIM\\Managed Applications\\" + shortName;

  Report(kLevelProgress, u"Reading configuration");
  setup::ServiceControl service(serviceName, settingsKey);
  setup::StopInstalledService(service);

  Report(kLevelProgress, u"Uninstall the services");
  if (!service.RunUninstall(false, serviceName)) setup::Fail(setup::kSetupMissing);

  if (platform::RegDeleteKey(platform::HkeyLocalMachine(), managedKeyPath) != platform::kSuccess) {
    Report(kLevelDetail, u"Error deleting 'Managed Applications registry key'-%s", managedKeyPath);
  }

  package::PackageInstaller remover(kPackageComponent);
  for (const auto& section : kSections) {
    if (section.removed) remover.Uninstall(section.name);
  }
  return 0;
}

}  // namespace quillex
