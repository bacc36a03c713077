// How zentris-setup verify shows its report: one line per file, registry
// value and the service, then the verdict; or one JSON document.
#pragma once

#include <string>

#include "installation_check.h"

namespace zentris {

std::string ReportText(const InstallationReport& report);
std::string ReportJson(const InstallationReport& report);

}  // namespace zentris
