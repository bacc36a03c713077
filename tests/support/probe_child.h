// probe-child (tools/probe-child) placed on the current machine under a
// Windows name, as a "#!" script that exec()s the built program, so that
// CreateProcess finds and runs it like any program of the machine.
#pragma once

#include <string>

namespace zentris::test {

// Creates the script (and its directories); returns its host path.
std::string InstallProbeChild(const std::u16string& windowsPath);

}  // namespace zentris::test
