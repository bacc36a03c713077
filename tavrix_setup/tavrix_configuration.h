// What an install of the MS Mail connector derives from its parameters alone
// (names, keys, directories with their defaults) and the registry values it
// writes from them. The install procedure writes these lists;
// `zentris-setup verify` checks a machine against them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/setup/install_footprint.h"
#include "toolkit/setup/param_list.h"

namespace tavrix {

struct Configuration {
  std::u16string serviceName;     // SERVICENAME as given: it names the keys and the package
  std::u16string registeredName;  // with "KELDRIM." in front when it lacks KELDRIM
  std::u16string shortName;
  std::u16string configurationKey;   // software\KELDRIM\Services\SHORT
  std::u16string currentVersionKey;  // ... \CurrentVersion
  std::u16string settingsKey;        // ... \CurrentVersion\Settings
  std::u16string managedKey;         // software\KELDRIM\Managed Applications\SHORT
  std::u16string serviceDescription;
  std::u16string tabPage;
  std::u16string commonDirectory;  // KELDRIMSystem
  std::u16string installDirectory;
  std::u16string logDirectory;
  std::u16string keyDirectory;  // REGISTRYKEYDIRECTORY: the rule hive files
  std::u16string mapDirectory;
  std::u16string executable;  // the gateway's service executable
};

// Reads the parameters and fills in the defaults; touches nothing.
Configuration PlanConfiguration(const setup::ParamList& list);

// The values of the CurrentVersion key, in the order they are written.
std::vector<setup::ExpectedValue> CurrentVersionValues(const Configuration& configuration);
// The values of the Settings key that the install writes without a message
// of its own, then the log directory and the mapping database, each with its
// own. The mapping file base is the one taken over from an earlier install;
// without it the value is only known to lie in the mapping directory.
std::vector<setup::ExpectedValue> LogSettingsValues(const Configuration& configuration);
setup::ExpectedValue LogDirectoryValue(const Configuration& configuration);
setup::ExpectedValue MappingDatabaseValue(const Configuration& configuration,
                                          std::optional<std::u16string_view> mappingFileBase);
std::vector<setup::ExpectedValue> ManagedApplicationValues(const Configuration& configuration);

// Everything an install with these parameters writes besides its files.
setup::InstallFootprint InstallFootprint(const setup::ParamList& list);

}  // namespace tavrix
