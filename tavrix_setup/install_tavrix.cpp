// Installing the MS Mail connector: directories, files, configuration, rule
// hives and the gateway service, which is registered but not started.
#include <string>

#include "platform/files.h"
#include "platform/registry.h"
#include "tavrix_setup/tavrix.h"
#include "tavrix_setup/tavrix_configuration.h"
#include "toolkit/files/directory_tree.h"
#include "toolkit/files/mapping_database.h"
#include "toolkit/package/package_installer.h"
#include "toolkit/registry/registry_key.h"
#include "toolkit/registry/rule_hives.h"
#include "toolkit/registry/service_control.h"
#include "toolkit/setup/install_footprint.h"
#include "toolkit/setup/message_sink.h"
#include "toolkit/setup/service_names.h"
#include "toolkit/setup/setup_status.h"

namespace tavrix {
namespace {

constexpr char16_t kDefaultMappingFileBase[] = u"\\ab_ms";

void CreateDirectories(const Configuration& settings) {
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

void CopyPackage(const setup::ParamList& list, const std::u16string& packageName, const Configuration& settings,
                 const std::u16string& systemDirectory) {
  if (!package::CopyPackage(list.Value(u"ArchiveFile"), packageName,
                            {{kInstallDirSection, settings.installDirectory},
                             {kMapDbSection, settings.mapDirectory},
                             {kCommonSection, settings.commonDirectory},
                             {kKeyFilesSection, settings.keyDirectory},
                             {kSystem32Section, systemDirectory}})) {
    setup::Report(setup::kLevelDetail, u"Unable to copy archive files");
    setup::Fail(setup::kSetupWriteFailed);
  }
}

void WriteCurrentVersion(const Configuration& c) {
  if (!setup::WriteValues(CurrentVersionValues(c))) {
    setup::Report(setup::kLevelProgress, u"Unable to set value in the CurrentVersion key: %s", c.currentVersionKey);
    setup::Fail(setup::kSetupWriteFailed);
  }
}

void WriteSettings(const Configuration& c, const std::u16string& mappingFileBase) {
  if (!setup::WriteValues(LogSettingsValues(c))) setup::Fail(setup::kSetupWriteFailed);
  const setup::ExpectedValue logDirectory = LogDirectoryValue(c);
  if (!setup::WriteValues({&logDirectory, 1})) {
    setup::Report(setup::kLevelDetail, u"Unable to set Log Directory value in the Settings key: %s", c.logDirectory);
    setup::Fail(setup::kSetupWriteFailed);
  }
  const setup::ExpectedValue mappingDatabase = MappingDatabaseValue(c, mappingFileBase);
  if (!setup::WriteValues({&mappingDatabase, 1})) {
    setup::Report(setup::kLevelDetail, u"Unable to set Mapping Database value in the Settings key: %s",
                  mappingDatabase.text);
    setup::Fail(setup::kSetupWriteFailed);
  }
}

void InstallService(const Configuration& c) {
  setup::Report(setup::kLevelProgress, u"Installing the services");
  setup::ServiceControl service(c.registeredName, c.executable, c.serviceDescription);
  if (!service.RunInstall(c.registeredName)) setup::Fail(setup::kSetupMissing);
}

void WriteManagedApplication(const Configuration& c) {
  if (!setup::WriteValues(ManagedApplicationValues(c))) {
    setup::Report(setup::kLevelDetail, u"Unable to set values in the Managed Applications key: %s", c.managedKey);
    setup::Fail(setup::kSetupWriteFailed);
  }
}

}  // namespace

int InstallTavrix(setup::ParamList& list) {
  setup::ReportHeading(u"Starting install of ZENTRIS Plus for MS Mail");
  setup::DumpParamList(list);
  const Configuration settings = PlanConfiguration(list);
  const std::u16string systemDirectory = platform::GetSystemDirectory();
  setup::Report(setup::kLevelDetail, u"%s assigned as service name", settings.serviceName);
  setup::Report(setup::kLevelDetail, u"%s assigned as service description", settings.serviceDescription);

  // Before anything of the new connector exists.
  RemoveOldGatewayService();

  setup::RegistryKey settingsKey(platform::HkeyLocalMachine(), settings.settingsKey);
  setup::Report(setup::kLevelDetail, u"Mapping Directory = %s", settings.mapDirectory);
  setup::Report(setup::kLevelDetail, u"Log Directory = %s", settings.logDirectory);
  setup::Report(setup::kLevelDetail, u"Key Directory = %s", settings.keyDirectory);

  setup::Report(setup::kLevelProgress, u"Creating Directories");
  CreateDirectories(settings);
  std::u16string mappingFileBase = MappingFileBase(settingsKey, settings.mapDirectory);

  setup::Report(setup::kLevelProgress, u"Copying files");
  CopyPackage(list, settings.shortName, settings, systemDirectory);

  setup::Report(setup::kLevelProgress, u"Creating configuration");
  WriteCurrentVersion(settings);
  WriteSettings(settings, mappingFileBase);

  // The hive files came with the package's KEYFILES section; rule keys of an
  // earlier install keep their contents.
  setup::RestoreRuleHives(settings.configurationKey, settings.keyDirectory, setup::kLevelDetail);

  InstallService(settings);
  WriteManagedApplication(settings);
  setup::Report(setup::kLevelDetail, u"Managed-Apps registry key has been set");
  return 0;
}

}  // namespace tavrix
