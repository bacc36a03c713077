// The first steps of the upgrade and the removal: find the installed gateway
// service through its configuration key and stop it.
#pragma once

#include <string>
#include <string_view>

#include "toolkit/registry/service_control.h"

namespace tavrix {

// Logs "Reading configuration" and the names; gives the service key
// "software\keldrim\services\SHORT\currentversion" of the service name.
std::u16string ReadingConfiguration(std::u16string_view serviceName);

// Throws SetupStatus -7 when the service is not registered, cannot be
// queried or has no "PathName", or when it does not stop. A stopped service
// is left alone.
void StopInstalledService(setup::ServiceControl& service);

}  // namespace tavrix
