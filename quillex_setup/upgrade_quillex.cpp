// Upgrade of the Lotus Notes connector: stop the installed service, copy the
// new package over its files, let the executable update its registration and
// start the service again.
#include "platform/files.h"
#include "quillex.h"
#include "toolkit/files/file_path.h"
#include "toolkit/package/package_installer.h"
#include "toolkit/registry/installed_service.h"
#include "toolkit/registry/service_control.h"
#include "toolkit/setup/message_sink.h"
#include "toolkit/setup/setup_status.h"

namespace quillex {

int UpgradeQuillex(setup::ParamList& list) {
  using setup::kLevelDetail;
  using setup::kLevelProgress;
  using setup::Report;

  Report(kLevelDetail, u"Starting upgrade of ZENTRIS Plus for Lotus Notes");
  const std::u16string mappingDirectory = list.Value(u"MAPDIRECTORY");
  const std::u16string systemDirectory = platform::GetSystemDirectory();

  Report(kLevelProgress, u"Reading configuration");
  setup::ServiceControl service(kInstalledServiceName, kInstalledSettingsKey);
  setup::StopInstalledService(service);

  files::FilePath notesDirectory(files::kStyleDrivePath);
  notesDirectory.SetText(service.pathName).RemoveLastComponent();
  const std::u16string dataDirectory = NotesDataDirectory(notesDirectory.Text());
  Report(kLevelDetail, u"Using %s as Lotus Notes Data directory", dataDirectory);

  // The shared DLLs go where the install put them: the shared directory
  // given for this run, else the install's default.
  std::u16string sharedDirectory = list.Value(u"KELDRIMSystem");
  if (sharedDirectory.empty()) sharedDirectory = kDefaultSharedDirectory;

  Report(kLevelProgress, u"Copying files");
  // A section without a directory (no MAPDIRECTORY) is not copied.
  if (!package::CopyPackage(list.Value(u"ArchiveFile"), kPackageComponent,
                            {{kNotesFileSection, notesDirectory.Text()},
                             {kNotesDataFileSection, dataDirectory},
                             {kNotesMappingDbSection, mappingDirectory},
                             {kNotesSharedDllSection, sharedDirectory},
                             {kNotesSystemDllSection, systemDirectory}})) {
    setup::Fail(setup::kSetupWriteFailed);
  }

  Report(kLevelProgress, u"Upgrading the services");
  if (!service.RunUpgrade(std::nullopt)) setup::Fail(setup::kSetupMissing);
  service.Start();  // a service that does not start does not fail the upgrade
  return 0;
}

}  // namespace quillex
