// The common first steps of an upgrade and a removal: the installed gateway
// service must be there with its executable, and it is stopped.
#pragma once

#include "toolkit/registry/service_control.h"

namespace setup {

// Throws SetupStatus -7 when the service is not registered, cannot be
// queried or has no "PathName", or when it does not stop within 10 seconds.
// Reports "Stopping services"; a stopped service is sent no stop request.
void StopInstalledService(ServiceControl& service);

}  // namespace setup
