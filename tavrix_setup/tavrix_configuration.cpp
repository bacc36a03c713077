#include "tavrix_setup/tavrix_configuration.h"

#include "tavrix_setup/tavrix.h"
#include "tavrix_setup/tavrix_keys.h"
#include "toolkit/files/file_path.h"
#include "toolkit/setup/service_names.h"

namespace tavrix {
namespace {

constexpr char16_t kDefaultCommonDirectory[] = u"c:\\Program Files\\Common Files\\KELDRIM";

}  // namespace

using setup::StringValue;

Configuration PlanConfiguration(const setup::ParamList& list) {
  Configuration c;
  c.serviceName = list.Value(u"SERVICENAME");
  // The keys follow SERVICENAME as the host gave it, before "KELDRIM." may
  // be put in front of the registered name.
  c.registeredName = setup::RegisteredServiceName(c.serviceName);
  c.shortName = setup::ShortServiceName(c.serviceName);
  c.configurationKey = ConfigurationKey(c.shortName);
  c.currentVersionKey = c.configurationKey + u"\\CurrentVersion";
  c.settingsKey = c.currentVersionKey + u"\\Settings";
  c.managedKey = ManagedApplicationsKey(c.shortName);
  c.serviceDescription = list.Value(u"SERVICEDESCRIPTION");
  c.tabPage = list.Value(u"TABPAGE");
  c.commonDirectory = list.Value(u"KELDRIMSystem");
  if (c.commonDirectory.empty()) c.commonDirectory = kDefaultCommonDirectory;
  c.installDirectory = list.Value(u"INSTALLDIRECTORY");
  // The defaults are appended to the install directory as it stands.
  c.mapDirectory = list.Value(u"MAPDIRECTORY");
  if (c.mapDirectory.empty()) c.mapDirectory = c.installDirectory + u"\\Mapping";
  c.logDirectory = list.Value(u"LOGDIRECTORY");
  if (c.logDirectory.empty()) c.logDirectory = c.installDirectory + u"\\Log";
  c.keyDirectory = list.Value(u"REGISTRYKEYDIRECTORY");
  if (c.keyDirectory.empty()) c.keyDirectory = c.installDirectory + u"\\Tmp";
  files::FilePath executable(c.installDirectory, files::kStyleDrivePath);
  executable.Append(kServiceExecutable);
  c.executable = executable.Text();
  return c;
}

std::vector<setup::ExpectedValue> CurrentVersionValues(const Configuration& c) {
  return {StringValue(c.currentVersionKey, u"ServiceName", c.registeredName),
          StringValue(c.currentVersionKey, u"Tab Page", c.tabPage)};
}

std::vector<setup::ExpectedValue> LogSettingsValues(const Configuration& c) {
  return {StringValue(c.settingsKey, u"LogPrefix", u"gm"), StringValue(c.settingsKey, u"LogLevel", u"0")};
}

setup::ExpectedValue LogDirectoryValue(const Configuration& c) {
  return StringValue(c.settingsKey, u"LogDirectory", c.logDirectory);
}

setup::ExpectedValue MappingDatabaseValue(const Configuration& c, std::optional<std::u16string_view> mappingFileBase) {
  if (!mappingFileBase) {
    return StringValue(c.settingsKey, u"Mapping Database", c.mapDirectory,
                       setup::ExpectedValue::Match::kUnderDirectory);
  }
  return StringValue(c.settingsKey, u"Mapping Database", c.mapDirectory + std::u16string(*mappingFileBase));
}

std::vector<setup::ExpectedValue> ManagedApplicationValues(const Configuration& c) {
  return setup::ManagedApplicationValues(c.managedKey, 109, c.configurationKey);
}

setup::InstallFootprint InstallFootprint(const setup::ParamList& list) {
  Configuration c = PlanConfiguration(list);
  setup::InstallFootprint footprint{c.shortName, CurrentVersionValues(c), {c.registeredName, c.executable}};
  for (auto group : {LogSettingsValues(c), std::vector{LogDirectoryValue(c), MappingDatabaseValue(c, std::nullopt)},
                     ManagedApplicationValues(c)}) {
    footprint.values.insert(footprint.values.end(), group.begin(), group.end());
  }
  setup::AddServiceRecord(footprint, c.serviceDescription);
  return footprint;
}

}  // namespace tavrix
