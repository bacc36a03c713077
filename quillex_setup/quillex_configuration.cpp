#include "quillex_setup/quillex_configuration.h"

#include "quillex_setup/quillex.h"
#include "toolkit/files/file_path.h"
#include "toolkit/setup/service_names.h"

namespace quillex {

using setup::StringValue;

Configuration PlanConfiguration(const setup::ParamList& list) {
  Configuration c;
  c.serviceName = list.Value(u"SERVICENAME");
  c.registeredName = setup::RegisteredServiceName(c.serviceName);
  c.shortName = setup::ShortServiceName(c.serviceName);
  c.serviceKey = u"software\\KELDRIM\\Services\\" + c.shortName;
  c.managedKey = u"software\\KELDRIM\\Managed Applications\\" + c.shortName;
  c.serviceDescription = list.Value(u"SERVICEDESCRIPTION");
  c.tabPage = list.Value(u"TABPAGE");
  c.serverName = list.Value(u"NOTESSERVERNAME");
  c.notesDirectory = list.Value(u"NOTESDIRECTORY");
  c.installDirectory = list.Value(u"INSTALLDIRECTORY");
  if (c.installDirectory.empty()) c.installDirectory = c.notesDirectory;
  c.logDirectory = list.Value(u"LOGDIRECTORY");
  if (c.logDirectory.empty()) c.logDirectory = c.installDirectory + u"\\Log";
  c.workDirectory = list.Value(u"WORKDIRECTORY");
  if (c.workDirectory.empty()) c.workDirectory = c.installDirectory + u"\\Tmp";
  c.mappingDirectory = list.Value(u"MAPDIRECTORY");
  if (c.mappingDirectory.empty()) c.mappingDirectory = c.installDirectory + u"\\Mapping";
  c.keyFilesDirectory = list.Value(u"REGISTRYKEYDIRECTORY");
  if (c.keyFilesDirectory.empty()) c.keyFilesDirectory = c.workDirectory;
  c.sharedDirectory = list.Value(u"KELDRIMSystem");
  if (c.sharedDirectory.empty()) c.sharedDirectory = kDefaultSharedDirectory;
  files::FilePath executable(files::kStyleDrivePath);
  executable.SetText(c.notesDirectory).Append(u"nzentris.exe");
  c.executable = executable.Text();
  return c;
}

std::vector<setup::ExpectedValue> CurrentVersionValues(const Configuration& c) {
  const std::u16string key = c.serviceKey + u"\\CurrentVersion";
  return {StringValue(key, u"Version", u"2.50"), StringValue(key, u"ServiceName", c.registeredName),
          StringValue(key, u"Tab Page", c.tabPage)};
}

std::vector<setup::ExpectedValue> SettingsValues(const Configuration& c,
                                                 std::optional<std::u16string_view> mappingFileName) {
  const std::u16string key = c.serviceKey + u"\\CurrentVersion\\Settings";
  using Match = setup::ExpectedValue::Match;
  return {StringValue(key, u"Gateway Server Name", c.serverName, Match::kAnyString),
          StringValue(key, u"LogPrefix", u"gn"),
          StringValue(key, u"LogLevel", u"0"),
          StringValue(key, u"LogDirectory", c.logDirectory),
          mappingFileName ? StringValue(key, u"Mapping Database", c.mappingDirectory + std::u16string(*mappingFileName))
                          : StringValue(key, u"Mapping Database", c.mappingDirectory, Match::kUnderDirectory),
          StringValue(key, u"Work Directory", c.workDirectory)};
}

std::vector<setup::ExpectedValue> ManagedApplicationValues(const Configuration& c) {
  return setup::ManagedApplicationValues(c.managedKey, 110, c.serviceKey);
}

setup::InstallFootprint InstallFootprint(const setup::ParamList& list) {
  Configuration c = PlanConfiguration(list);
  setup::InstallFootprint footprint{kPackageComponent, CurrentVersionValues(c), {c.registeredName, c.executable}};
  for (auto group : {SettingsValues(c, std::nullopt), ManagedApplicationValues(c)}) {
    footprint.values.insert(footprint.values.end(), group.begin(), group.end());
  }
  setup::AddServiceRecord(footprint, c.serviceDescription);
  return footprint;
}

}  // namespace quillex
