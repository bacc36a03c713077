// Install of the Lotus Notes connector: checks and directories first, then
// files, configuration, rule hives, the service and the Managed Applications
// entry. Each fatal failure reports its cause and throws a SetupStatus.
#include "platform/files.h"
#include "platform/registry.h"
#include "quillex.h"
#include "toolkit/files/directory_tree.h"
#include "toolkit/files/file_path.h"
#include "toolkit/files/mapping_database.h"
#include "toolkit/package/package_installer.h"
#include "toolkit/registry/registry_key.h"
#include "toolkit/registry/rule_hives.h"
#include "toolkit/registry/service_control.h"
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
  std::u16string sharedDirectory;
  std::u16string serviceName;
  std::u16string serviceDescription;
  std::u16string tabPage;
  std::u16string notesDirectory;
  std::u16string serverName;
  std::u16string installDirectory;
  std::u16string mappingDirectory;
  std::u16string logDirectory;
  std::u16string workDirectory;
  std::u16string keyFilesDirectory;
  std::u16string systemDirectory;
  std::u16string shortName;
  std::u16string serviceKey;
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

  InstallPlan plan;
  plan.sharedDirectory = list.Value(u"KELDRIMSystem");
  plan.serviceName = list.Value(u"SERVICENAME");
  plan.serviceDescription = list.Value(u"SERVICEDESCRIPTION");
  plan.tabPage = list.Value(u"TABPAGE");
  plan.notesDirectory = list.Value(u"NOTESDIRECTORY");
  plan.serverName = list.Value(u"NOTESSERVERNAME");
  plan.installDirectory = list.Value(u"INSTALLDIRECTORY");
  plan.mappingDirectory = list.Value(u"MAPDIRECTORY");
  plan.logDirectory = list.Value(u"LOGDIRECTORY");
  plan.workDirectory = list.Value(u"WORKDIRECTORY");
  plan.keyFilesDirectory = list.Value(u"REGISTRYKEYDIRECTORY");
  plan.systemDirectory = platform::GetSystemDirectory();

  Report(kLevelDetail, u"%s assigned as service name", plan.serviceName);
  Report(kLevelDetail, u"%s assigned as service description", plan.serviceDescription);

  RemoveOldGatewayService();

  Report(kLevelProgress, u"Checking directories");
  if (plan.installDirectory.empty()) plan.installDirectory = plan.notesDirectory;
  if (!files::DirectoryExists(plan.notesDirectory)) {
    Report(kLevelProgress, u"Unable to find Lotus Notes server directory: %s", plan.notesDirectory);
    setup::Fail(setup::kSetupMissing);
  }
  if (plan.installDirectory != plan.notesDirectory && !platform::SearchPath(u"", u"nnotes.dll", u"")) {
    Report(kLevelProgress, u"Error: Unable to locate Lotus Notes server dll <nnotes.dll> in path.");
    setup::Fail(setup::kSetupNoNotesLibrary);
  }
  if (plan.sharedDirectory.empty()) plan.sharedDirectory = kDefaultSharedDirectory;

  plan.shortName = setup::ShortServiceName(plan.serviceName);
  plan.serviceKey = u"software\\KELDRIM\\Services\\" + plan.shortName;
  setup::RegistryKey settings(platform::HkeyLocalMachine(), plan.serviceKey + u"\\CurrentVersion\\Settings");

  if (plan.logDirectory.empty()) plan.logDirectory = plan.installDirectory + u"\\Log";
  if (plan.workDirectory.empty()) plan.workDirectory = plan.installDirectory + u"\\Tmp";
  if (plan.mappingDirectory.empty()) plan.mappingDirectory = plan.installDirectory + u"\\Mapping";
  if (plan.keyFilesDirectory.empty()) plan.keyFilesDirectory = plan.workDirectory;

  CreateDirectoryOrFail(plan.installDirectory, u"Unable to create the Install directory: %s");
  CreateDirectoryOrFail(plan.logDirectory, u"Unable to create the Log directory: %s");
  CreateDirectoryOrFail(plan.mappingDirectory, u"Unable to create the Mapping directory: %s");
  CreateDirectoryOrFail(plan.workDirectory, u"Unable to create the Work directory: %s");

  std::u16string oldDatabase;
  if (settings.ReadString(u"Mapping Database", oldDatabase)) {
    plan.mappingFileName = files::MigrateMappingDatabase(oldDatabase, plan.mappingDirectory);
  } else {
    plan.mappingFileName = u"\\ab_no";
  }

  plan.notesDataDirectory = NotesDataDirectory(plan.notesDirectory);
  Report(kLevelDetail, u"Using %s as Lotus Notes Data directory", plan.notesDataDirectory);
  return plan;
}

void CopyFiles(const setup::ParamList& list, const InstallPlan& plan) {
  Report(kLevelProgress, u"Copying files");
  if (!package::CopyPackage(list.Value(u"ArchiveFile"), kPackageComponent,
                            {{kNotesFileSection, plan.notesDirectory},
                             {kNotesDataFileSection, plan.notesDataDirectory},
                             {kNotesMappingDbSection, plan.mappingDirectory},
                             {kNotesSharedDllSection, plan.sharedDirectory},
                             {kNotesKeyFilesSection, plan.keyFilesDirectory},
                             {kNotesSystemDllSection, plan.systemDirectory}})) {
    Report(kLevelProgress, u"Unable to copy archive files");
    setup::Fail(setup::kSetupWriteFailed);
  }
}

void WriteOrFail(int written) {
  if (!written) setup::Fail(setup::kSetupWriteFailed);
}

void WriteConfiguration(InstallPlan& plan, const std::u16string& serviceName) {
  const std::u16string currentVersionPath = plan.serviceKey + u"\\CurrentVersion";
  setup::RegistryKey currentVersion(platform::HkeyLocalMachine(), currentVersionPath);
  if (!currentVersion.WriteString(u"Version", u"2.50") ||
      !currentVersion.WriteString(u"ServiceName", serviceName) ||
      !currentVersion.WriteString(u"Tab Page", plan.tabPage)) {
    Report(kLevelProgress, u"Unable to set value in the CurrentVersion key: %s", currentVersionPath);
    setup::Fail(setup::kSetupWriteFailed);
  }

  setup::RegistryKey settings(platform::HkeyLocalMachine(), currentVersionPath + u"\\Settings");
  // A recorded server name wins over the one given for this run.
  if (!settings.ReadString(u"Gateway Server Name", plan.serverName)) {
    WriteOrFail(settings.WriteString(u"Gateway Server Name", plan.serverName));
  }
  WriteOrFail(settings.WriteString(u"LogPrefix", u"gn"));
  WriteOrFail(settings.WriteString(u"LogLevel", u"0"));
  WriteOrFail(settings.WriteString(u"LogDirectory", plan.logDirectory));
  WriteOrFail(settings.WriteString(u"Mapping Database", plan.mappingDirectory + plan.mappingFileName));
  WriteOrFail(settings.WriteString(u"Work Directory", plan.workDirectory));
}

void InstallService(const InstallPlan& plan, const std::u16string& serviceName) {
  files::FilePath executable(files::kStyleDrivePath);
  executable.SetText(plan.notesDirectory).Append(u"nzentris.exe");
  Report(kLevelProgress, u"Installing the services");
  setup::ServiceControl service(serviceName, executable.Text(), plan.serviceDescription);
  if (!service.RunInstall(serviceName)) setup::Fail(setup::kSetupWriteFailed);
}

void WriteManagedApplication(const std::u16string& managedKeyPath,
                             const std::u16string& configurationSubkey) {
  setup::RegistryKey managed(platform::HkeyLocalMachine(), managedKeyPath);
  if (!managed.WriteDword(u"Address Mapping Enabled", 1) || !managed.WriteDword(u"AppCategory", 103) ||
      !managed.WriteDword(u"AppType", 110) ||
      !managed.WriteString(u"Configuration Subkey", configurationSubkey) ||
      !managed.WriteString(u"Manager DLL Version", u"2.50")) {
    // "MangedApplications" is misspelt on purpose: the message's required text.
    Report(kLevelProgress, u"Unable to set values in the MangedApplications key: %s", managedKeyPath);
    setup::Fail(setup::kSetupWriteFailed);
  }
}

}  // namespace

int InstallQuillex(setup::ParamList& list) {
  InstallPlan plan = CheckAndPrepare(list);
  CopyFiles(list, plan);

  Report(kLevelProgress, u"Creating configuration");
  const std::u16string managedKeyPath = u"software\\KELDRIM\\Managed Applications\\" + plan.shortName;
  const std::u16string serviceName = setup::RegisteredServiceName(plan.serviceName);
  WriteConfiguration(plan, serviceName);
  const std::u16string configurationSubkey = plan.serviceKey;
  setup::RestoreRuleHives(plan.serviceKey, plan.keyFilesDirectory);
  InstallService(plan, serviceName);
  WriteManagedApplication(managedKeyPath, configurationSubkey);
  Report(kLevelDetail, u"Managed-Apps registry key has been set");
  return 0;
}

}  // namespace quillex
