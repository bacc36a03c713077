// What an install of the Lotus Notes connector derives from its parameters
// alone (names, keys, directories with their defaults) and the registry
// values it writes from them. The install procedure writes these lists;
// `zentris-setup verify` checks a machine against them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/setup/install_footprint.h"
#include "toolkit/setup/param_list.h"

namespace quillex {

struct Configuration {
  std::u16string serviceName;     // SERVICENAME as given: it names the keys
  std::u16string registeredName;  // with "KELDRIM." in front when it lacks KELDRIM
  std::u16string shortName;
  std::u16string serviceKey;  // software\KELDRIM\Services\SHORT
  std::u16string managedKey;  // software\KELDRIM\Managed Applications\SHORT
  std::u16string serviceDescription;
  std::u16string tabPage;
  std::u16string serverName;
  std::u16string notesDirectory;
  std::u16string installDirectory;
  std::u16string logDirectory;
  std::u16string workDirectory;
  std::u16string mappingDirectory;
  std::u16string keyFilesDirectory;
  std::u16string sharedDirectory;  // KELDRIMSystem
  std::u16string executable;       // the gateway's service executable
};

// Reads the parameters and fills in the defaults; touches nothing.
Configuration PlanConfiguration(const setup::ParamList& list);

// The values of the CurrentVersion key, in the order they are written.
std::vector<setup::ExpectedValue> CurrentVersionValues(const Configuration& configuration);
// The Settings values. The mapping file name is the one taken over from an
// earlier install; without it the value is only known to lie in the mapping
// directory.
std::vector<setup::ExpectedValue> SettingsValues(const Configuration& configuration,
                                                 std::optional<std::u16string_view> mappingFileName);
std::vector<setup::ExpectedValue> ManagedApplicationValues(const Configuration& configuration);

// Everything an install with these parameters writes besides its files.
setup::InstallFootprint InstallFootprint(const setup::ParamList& list);

}  // namespace quillex
