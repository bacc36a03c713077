// zentris-setup verify LIBRARY --params FILE: checks that an install with
// these parameters is still whole (installation_check.h). Exit status 0
// intact, 1 drift, 2 when the check cannot be made.
#pragma once

#include <string>

#include "host_options.h"

namespace zentris {

int RunVerify(const HostOptions& options, const std::string& parameterText);

}  // namespace zentris
