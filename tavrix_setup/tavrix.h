// The MS Mail connector of ZENTRIS Plus (component Tavrix): its three gates,
// its install, upgrade and removal procedures, and the deletion of the
// gateway service of the older product generation.
#pragma once

#include <string_view>

#include "tavrix_setup/tavrix_catalog.h"
#include "toolkit/setup/param_list.h"

namespace tavrix {

// The component name: the default short service name and package name.
inline constexpr std::u16string_view kComponentName = u"Tavrix";
// The gateway's service executable, in the install directory.
inline constexpr std::u16string_view kServiceExecutable = u"pordex32.exe";

// The gates: each logs its own lines, then runs the procedure when "Options"
// holds "TAVRIX", and returns 0 or the procedure's result. A SetupStatus
// thrown by the procedure passes through.
int ConnectorInstall(setup::ParamList& list);
int ConnectorUpgrade(setup::ParamList& list);
int ConnectorRemove(setup::ParamList& list);

// The procedures: 0 when done; a fatal failure throws a SetupStatus.
int InstallTavrix(setup::ParamList& list);
int UpgradeTavrix(setup::ParamList& list);
int RemoveTavrix(setup::ParamList& list);

// Stops and deletes the service "KELDRIM MS-Zentris" when it is there.
// Throws SetupStatus -7 when it exists but has no executable path or does
// not stop; a refused deletion is only logged.
void RemoveOldGatewayService();

// Deletes a service through the service control manager: 0 when the manager
// accepted the deletion, 1 otherwise (the reason is logged).
int MarkServiceForDeletion(std::u16string_view serviceName);

}  // namespace tavrix
