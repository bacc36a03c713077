// Owns one handle of the service control manager (the manager itself or a
// service) and closes it when destroyed.
#pragma once

#include "platform/unique_handle.h"

namespace setup {

using ServiceHandle = platform::UniqueServiceHandle;

}  // namespace setup
