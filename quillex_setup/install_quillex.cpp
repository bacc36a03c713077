// Install of the Lotus Notes connector: checks and directories first, then
// files, configuration, rule hives, the service and the Managed Applications
// entry. Each fatal failure reports its cause and throws a SetupStatus.
#include "platform/files.h"
#include "platform/registry.h"
#include "quillex.h"
#include "quillex_setup/quillex_configuration.h"
#include "toolkit/files/directory_tree.h"
#include "toolkit/files/file_path.h"
#include "toolkit/files/mapping_database.h"
#include "toolkit/package/package_installer.h"
#include "toolkit/registry/registry_key.h"
#include "toolkit/registry/rule_hives.h"
#include "toolkit/registry/service_control.h"
#include "toolkit/setup/install_footprint.h"
#include "toolkit/setup/message_sink.h"
#include "toolkit/setup/service_names.h"
#include "toolkit/setup/setup_status.h"

namespace quillex {
namespace {

using setup::kLevelDetail;
using setup::kLevelProgress;
using setup::Report;

// What the checks derive and the second half uses.
struct InstallPlan {
  Configuration configuration;
  std::u16string systemDirectory;
  std::u16string mappingFileName;
  std::u16string notesDataDirectory;
};

void CreateDirectoryOrFail(const std::u16string& directory, const char16_t* message) {
  if (!files::CreateDirectoryTree(directory)) {
    Report(kLevelProgress, message, directory);
    setup::Fail(setup::kSetupWriteFailed);
  }
}

InstallPlan CheckAndPrepare(const setup::ParamList& list) {
  setup::ReportHeading(u"Starting install of ZENTRIS Plus for Lotus Notes");
  setup::DumpParamList(list);

  InstallPlan plan{PlanConfiguration(list), platform::GetSystemDirectory(), {}, {}};
  const Configuration& c = plan.configuration;
  Report(kLevelDetail, u"%s assigned as service name", c.serviceName);
  Report(kLevelDetail, u"%s assigned as service description", c.serviceDescription);

  RemoveOldGatewayService();

  Report(kLevelProgress, u"Checking directories");
  if (!files::DirectoryExists(c.notesDirectory)) {
    Report(kLevelProgress, u"Unable to find Lotus Notes server directory: %s", c.notesDirectory);
    setup::Fail(setup::kSetupMissing);
  }
  if (c.installDirectory != c.notesDirectory && !platform::SearchPath(u"", u"nnotes.dll", u"")) {
    Report(kLevelProgress, u"Error: Unable to locate Lotus Notes server dll <nnotes.dll> in path.");
    setup::Fail(setup::kSetupNoNotesLibrary);
  }

  CreateDirectoryOrFail(c.installDirectory, u"Unable to create the Install directory: %s");
  CreateDirectoryOrFail(c.logDirectory, u"Unable to create the Log directory: %s");
  CreateDirectoryOrFail(c.mappingDirectory, u"Unable to create the Mapping directory: %s");
  CreateDirectoryOrFail(c.workDirectory, u"Unable to create the Work directory: %s");

  setup::RegistryKey settings(platform::HkeyLocalMachine(), c.serviceKey + u"\\CurrentVersion\\Settings");
  std::u16string oldDatabase;
  if (settings.ReadString(u"Mapping Database", oldDatabase)) {
    plan.mappingFileName = files::MigrateMappingDatabase(oldDatabase, c.mappingDirectory);
  } else {
    plan.mappingFileName = u"\\ab_no";
  }

  plan.notesDataDirectory = NotesDataDirectory(c.notesDirectory);
  Report(kLevelDetail, u"Using %s as Lotus Notes Data directory", plan.notesDataDirectory);
  return plan;
}

void CopyFiles(const setup::ParamList& list, const InstallPlan& plan) {
  const Configuration& c = plan.configuration;
  Report(kLevelProgress, u"Copying files");
  if (!package::CopyPackage(list.Value(u"ArchiveFile"), kPackageComponent,
                            {{kNotesFileSection, c.notesDirectory},
                             {kNotesDataFileSection, plan.notesDataDirectory},
                             {kNotesMappingDbSection, c.mappingDirectory},
                             {kNotesSharedDllSection, c.sharedDirectory},
                             {kNotesKeyFilesSection, c.keyFilesDirectory},
                             {kNotesSystemDllSection, plan.systemDirectory}})) {
    Report(kLevelProgress, u"Unable to copy archive files");
    setup::Fail(setup::kSetupWriteFailed);
  }
}

// A recorded "Gateway Server Name" wins over the one given for this run.
void WriteConfiguration(const InstallPlan& plan) {
  const Configuration& c = plan.configuration;
  if (!setup::WriteValues(CurrentVersionValues(c))) {
    Report(kLevelProgress, u"Unable to set value in the CurrentVersion key: %s", c.serviceKey + u"\\CurrentVersion");
    setup::Fail(setup::kSetupWriteFailed);
  }
  if (!setup::WriteValues(SettingsValues(c, plan.mappingFileName))) setup::Fail(setup::kSetupWriteFailed);
}

void InstallService(const Configuration& c) {
  Report(kLevelProgress, u"Installing the services");
  setup::ServiceControl service(c.registeredName, c.executable, c.serviceDescription);
  if (!service.RunInstall(c.registeredName)) setup::Fail(setup::kSetupWriteFailed);
}

void WriteManagedApplication(const Configuration& c) {
  if (!setup::WriteValues(ManagedApplicationValues(c))) {
    // "MangedApplications" is misspelt on purpose: the message's required text.
    Report(kLevelProgress, u"Unable to set values in the MangedApplications key: %s", c.managedKey);
    setup::Fail(setup::kSetupWriteFailed);
  }
}

}  // namespace

int InstallQuillex(setup::ParamList& list) {
  InstallPlan plan = CheckAndPrepare(list);
  CopyFiles(list, plan);

  Report(kLevelProgress, u"Creating configuration");
  WriteConfiguration(plan);
  setup::RestoreRuleHives(plan.configuration.serviceKey, plan.configuration.keyFilesDirectory);
  InstallService(plan.configuration);
  WriteManagedApplication(plan.configuration);
  Report(kLevelDetail, u"Managed-Apps registry key has been set");
  return 0;
}

}  // namespace quillex
