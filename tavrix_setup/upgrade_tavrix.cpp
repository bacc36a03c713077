// Upgrading the MS Mail connector: the machine is trusted over the host, so
// the files go beside the executable that the service registration names.
#include <string>

#include "platform/files.h"
#include "tavrix_setup/installed_service.h"
#include "toolkit/registry/installed_service.h"
#include "tavrix_setup/tavrix.h"
#include "toolkit/files/file_path.h"
#include "toolkit/package/package_installer.h"
#include "toolkit/setup/message_sink.h"
#include "toolkit/setup/service_names.h"
#include "toolkit/setup/setup_status.h"

namespace tavrix {

int UpgradeTavrix(setup::ParamList& list) {
  setup::ReportHeading(u"Starting upgrade of ZENTRIS Plus for MS Mail");
  std::u16string serviceName = list.Value(u"TargetService");
  std::u16string commonDirectory = list.Value(u"KELDRIMSystem");
  std::u16string mapDirectory = list.Value(u"MAPDIRECTORY");
  std::u16string systemDirectory = platform::GetSystemDirectory();

  std::u16string keyName = ReadingConfiguration(serviceName);
  setup::ServiceControl service(serviceName, keyName);
  setup::StopInstalledService(service);

  files::FilePath installDirectory(service.pathName, files::kStyleDrivePath);
  installDirectory.RemoveLastComponent();

  setup::Report(setup::kLevelProgress, u"Copying files");
  // A section without a directory gets no destination: its files stay as
  // they are.
  if (!package::CopyPackage(list.Value(u"ArchiveFile"), setup::ShortServiceName(serviceName),
                            {{kInstallDirSection, installDirectory.Text()},
                             {kMapDbSection, mapDirectory},
                             {kCommonSection, commonDirectory},
                             {kSystem32Section, systemDirectory}})) {
    setup::Fail(setup::kSetupWriteFailed);
  }

  setup::Report(setup::kLevelProgress, u"Upgrading Service");
  // A failed update leaves the service stopped.
  if (!service.RunUpgrade(std::nullopt)) setup::Fail(setup::kSetupMissing);
  service.Start();  // a service that does not start is only logged
  return 0;
}

}  // namespace tavrix
