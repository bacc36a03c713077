// Removing the MS Mail connector. The configuration key, the directories and
// the mapping database (section MAPDB) stay, for a later install.
#include <string>

#include "platform/registry.h"
#include "tavrix_setup/installed_service.h"
#include "toolkit/registry/installed_service.h"
#include "tavrix_setup/tavrix.h"
#include "tavrix_setup/tavrix_keys.h"
#include "toolkit/package/package_installer.h"
#include "toolkit/setup/message_sink.h"
#include "toolkit/setup/service_names.h"
#include "toolkit/setup/setup_status.h"

namespace tavrix {

int RemoveTavrix(setup::ParamList& list) {
  setup::ReportHeading(u"Starting uninstall of ZENTRIS Plus for MS Mail");
  std::u16string serviceName = list.Value(u"TargetService");
  if (serviceName.empty()) serviceName = u"KELDRIM." + std::u16string(kComponentName);
  std::u16string shortName = setup::ShortServiceName(serviceName);

  std::u16string keyName = ReadingConfiguration(serviceName);
  setup::ServiceControl service(serviceName, keyName);
  setup::StopInstalledService(service);

  setup::Report(setup::kLevelProgress, u"Uninstall the services");
  if (!service.RunUninstall(false, serviceName)) setup::Fail(setup::kSetupMissing);

  std::u16string managedKey = ManagedApplicationsKey(shortName);
  if (platform::RegDeleteKey(platform::HkeyLocalMachine(), managedKey) != platform::kSuccess) {
    setup::Report(setup::kLevelDetail, u"Error deleting 'Managed Applications registry key' %s", managedKey);
  }

  package::PackageInstaller installer(shortName);
  for (const auto& section : kSections) {
    if (section.removed) installer.Uninstall(section.name);
  }
  return 0;
}

}  // namespace tavrix
