// The Lotus Notes connector (component Quillex): its gates and procedures.
#pragma once

#include <string>
#include <string_view>

#include "quillex_catalog.h"
#include "toolkit/setup/param_list.h"

namespace quillex {

inline constexpr char16_t kPackageComponent[] = u"quillex";  // names the archive log
inline constexpr char16_t kInstalledServiceName[] = u"KELDRIM.Quillex";
inline constexpr char16_t kInstalledSettingsKey[] = u"software\\keldrim\\services\\Quillex\\currentversion";
inline constexpr char16_t kDefaultSharedDirectory[] = u"c:\\Program Files\\Common Files\\KELDRIM";

int ConnectorInstall(setup::ParamList& list);
int ConnectorUpgrade(setup::ParamList& list);
int ConnectorRemove(setup::ParamList& list);

int InstallQuillex(setup::ParamList& list);
int UpgradeQuillex(setup::ParamList& list);
int RemoveQuillex(setup::ParamList& list);

// Stops and uninstalls the gateway service of an earlier product generation.
void RemoveOldGatewayService();

// The Lotus Notes data directory named by notes.ini on the search path, or
// the default.
std::u16string NotesDataDirectory(std::u16string_view defaultDirectory);

}  // namespace quillex
