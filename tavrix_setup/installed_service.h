// The first step of the upgrade and the removal: find the installed gateway
// service's configuration key.
#pragma once

#include <string>
#include <string_view>

#include "toolkit/registry/service_control.h"

namespace tavrix {

// Logs "Reading configuration" and the names; gives the service key
// "software\keldrim\services\SHORT\currentversion" of the service name.
std::u16string ReadingConfiguration(std::u16string_view serviceName);

}  // namespace tavrix
