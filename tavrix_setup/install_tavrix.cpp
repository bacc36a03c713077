// Installing the MS Mail connector: directories, files, configuration, rule
// hives and the gateway service, which is registered but not started.
#include <string>

#include "platform/files.h"
#include "platform/registry.h"
#include "tavrix_setup/tavrix.h"
#include "tavrix_setup/tavrix_keys.h"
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

namespace tavrix {
namespace {

constexpr char16_t kDefaultCommonDirectory[] = u"c:\\Program Files\\Common Files\\KELDRIM";
constexpr char16_t kDefaultMappingFileBase[] = u"\\ab_ms";

struct InstallSettings {
  std::u16string commonDirectory;  // KELDRIMSystem
  std::u16string serviceName;
  std::u16string serviceDescription;
  std::u16string tabPage;
  std::u16string installDirectory;
  std::u16string logDirectory;
  std::u16string keyDirectory;  // REGISTRYKEYDIRECTORY: the rule hive files
  std::u16string mapDirectory;
  std::u16string systemDirectory;
};

InstallSettings ReadSettings(const setup::ParamList& list) {
  InstallSettings settings;
  settings.commonDirectory = list.Value(u"KELDRIMSystem");
  settings.serviceName = list.Value(u"SERVICENAME");
  settings.serviceDescription = list.Value(u"SERVICEDESCRIPTION");
  settings.tabPage = list.Value(u"TABPAGE");
  settings.installDirectory = list.Value(u"INSTALLDIRECTORY");
  settings.logDirectory = list.Value(u"LOGDIRECTORY");
  settings.keyDirectory = list.Value(u"REGISTRYKEYDIRECTORY");
  settings.mapDirectory = list.Value(u"MAPDIRECTORY");
  settings.systemDirectory = platform::GetSystemDirectory();
  return settings;
}

// The defaults are appended to the install directory as they stand.
void ApplyDirectoryDefaults(InstallSettings& settings) {
  if (settings.mapDirectory.empty()) settings.mapDirectory = settings.installDirectory + u"\\Mapping";
  if (settings.logDirectory.empty()) settings.logDirectory = settings.installDirectory + u"\\Log";
  if (settings.keyDirectory.empty()) settings.keyDirectory = settings.installDirectory + u"\\Tmp";
}

void CreateDirectories(const InstallSettings& settings) {
  if (!files::CreateDirectoryTree(settings.installDirectory)) {
    setup::Report(setup::kLevelProgress, u"Unable to create the Install directory: %s", settings.installDirectory);
    setup::Fail(setup::kSetupWriteFailed);
  }
  const struct {
    const std::u16string& directory;
    std::u16string_view failure;
  } others[] = {
      {settings.logDirectory, u"Unable to create the Log Directory"},
      {settings.keyDirectory, u"Unable to create the Key Directory"},
      {settings.mapDirectory, u"Unable to create the Mapping Directory"},
  };
  for (const auto& other : others) {
    if (!files::CreateDirectoryTree(other.directory)) {
      setup::Report(setup::kLevelDetail, other.failure);
      setup::Fail(setup::kSetupWriteFailed);
    }
  }
}

// The base name of the mapping database: taken over from an earlier
// install, whose files are copied into the new mapping directory.
std::u16string MappingFileBase(setup::RegistryKey& settingsKey, const std::u16string& mapDirectory) {
  std::u16string earlier;
  if (!settingsKey.ReadString(u"Mapping Database", earlier)) return kDefaultMappingFileBase;
  return files::MigrateMappingDatabase(earlier, mapDirectory);
}

void CopyPackage(const setup::ParamList& list, const std::u16string& packageName,
                 const InstallSettings& settings) {
  if (!package::CopyPackage(list.Value(u"ArchiveFile"), packageName,
                            {{kInstallDirSection, settings.installDirectory},
                             {kMapDbSection, settings.mapDirectory},
                             {kCommonSection, settings.commonDirectory},
                             {kKeyFilesSection, settings.keyDirectory},
                             {kSystem32Section, settings.systemDirectory}})) {
    setup::Report(setup::kLevelDetail, u"Unable to copy archive files");
    setup::Fail(setup::kSetupWriteFailed);
  }
}

void WriteCurrentVersion(const std::u16string& currentVersionKey, const std::u16string& serviceName,
                         const std::u16string& tabPage) {
  setup::RegistryKey key(platform::HkeyLocalMachine(), currentVersionKey);
  if (!key.WriteString(u"ServiceName", serviceName) || !key.WriteString(u"Tab Page", tabPage)) {
    setup::Report(setup::kLevelProgress, u"Unable to set value in the CurrentVersion key: %s", currentVersionKey);
    setup::Fail(setup::kSetupWriteFailed);
  }
}

void WriteSettings(setup::RegistryKey& settingsKey, const std::u16string& logDirectory,
                   const std::u16string& mappingDatabase) {
  if (!settingsKey.WriteString(u"LogPrefix", u"gm") || !settingsKey.WriteString(u"LogLevel", u"0")) {
    setup::Fail(setup::kSetupWriteFailed);
  }
  if (!settingsKey.WriteString(u"LogDirectory", logDirectory)) {
    setup::Report(setup::kLevelDetail, u"Unable to set Log Directory value in the Settings key: %s", logDirectory);
    setup::Fail(setup::kSetupWriteFailed);
  }
  if (!settingsKey.WriteString(u"Mapping Database", mappingDatabase)) {
    setup::Report(setup::kLevelDetail, u"Unable to set Mapping Database value in the Settings key: %s",
                  mappingDatabase);
    setup::Fail(setup::kSetupWriteFailed);
  }
}

void InstallService(const std::u16string& serviceName, const std::u16string& installDirectory,
                    const std::u16string& description) {
  files::FilePath executable(installDirectory, files::kStyleDrivePath);
  executable.Append(kServiceExecutable);
  setup::Report(setup::kLevelProgress, u"Installing the services");
  setup::ServiceControl service(serviceName, executable.Text(), description);
  if (!service.RunInstall(serviceName)) setup::Fail(setup::kSetupMissing);
}

void WriteManagedApplication(const std::u16string& managedKey, const std::u16string& configurationKey) {
  setup::RegistryKey key(platform::HkeyLocalMachine(), managedKey);
  if (!key.WriteDword(u"Address Mapping Enabled", 1) || !key.WriteDword(u"AppCategory", 103) ||
      !key.WriteDword(u"AppType", 109) || !key.WriteString(u"Configuration Subkey", configurationKey) ||
      !key.WriteString(u"Manager DLL Version", u"2.50")) {
    setup::Report(setup::kLevelDetail, u"Unable to set values in the Managed Applications key: %s", managedKey);
    setup::Fail(setup::kSetupWriteFailed);
  }
}

}  // namespace

int InstallTavrix(setup::ParamList& list) {
  setup::ReportHeading(u"Starting install of ZENTRIS Plus for MS Mail");
  setup::DumpParamList(list);
  InstallSettings settings = ReadSettings(list);
  setup::Report(setup::kLevelDetail, u"%s assigned as service name", settings.serviceName);
  setup::Report(setup::kLevelDetail, u"%s assigned as service description", settings.serviceDescription);

  // Before anything of the new connector exists.
  RemoveOldGatewayService();

  if (settings.commonDirectory.empty()) settings.commonDirectory = kDefaultCommonDirectory;
  // The keys follow SERVICENAME as the host gave it, before "KELDRIM." may
  // be put in front of the registered name.
  std::u16string shortName = setup::ShortServiceName(settings.serviceName);
  std::u16string configurationKey = ConfigurationKey(shortName);
  std::u16string currentVersionKey = configurationKey + u"\\CurrentVersion";
  setup::RegistryKey settingsKey(platform::HkeyLocalMachine(), currentVersionKey + u"\\Settings");

  ApplyDirectoryDefaults(settings);
  setup::Report(setup::kLevelDetail, u"Mapping Directory = %s", settings.mapDirectory);
  setup::Report(setup::kLevelDetail, u"Log Directory = %s", settings.logDirectory);
  setup::Report(setup::kLevelDetail, u"Key Directory = %s", settings.keyDirectory);

  setup::Report(setup::kLevelProgress, u"Creating Directories");
  CreateDirectories(settings);
  std::u16string mappingFileBase = MappingFileBase(settingsKey, settings.mapDirectory);

  setup::Report(setup::kLevelProgress, u"Copying files");
  CopyPackage(list, shortName, settings);

  setup::Report(setup::kLevelProgress, u"Creating configuration");
  std::u16string managedKey = ManagedApplicationsKey(shortName);
  std::u16string serviceName = setup::RegisteredServiceName(settings.serviceName);
  WriteCurrentVersion(currentVersionKey, serviceName, settings.tabPage);
  WriteSettings(settingsKey, settings.logDirectory, settings.mapDirectory + mappingFileBase);

  // The hive files came with the package's KEYFILES section; rule keys of an
  // earlier install keep their contents.
  setup::RestoreRuleHives(configurationKey, settings.keyDirectory, setup::kLevelDetail);

  InstallService(serviceName, settings.installDirectory, settings.serviceDescription);
  WriteManagedApplication(managedKey, configurationKey);
  setup::Report(setup::kLevelDetail, u"Managed-Apps registry key has been set");
  return 0;
}

}  // namespace tavrix
