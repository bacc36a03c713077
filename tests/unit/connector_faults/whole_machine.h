// What a user checks after a run, read from the whole machine: its files,
// registry values and services. Two readings are compared entry by entry,
// leaving out the entries a check handles on its own terms.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "machine_admin/machine_content.h"

namespace zentris::test {

using MachineReading = platform::posix::machine_copy::MachineContent;

// The current machine (the one a TempMachine selected).
MachineReading ReadWholeMachine(const std::string& root);

// One line per entry that differs: a file (bytes, attributes, there or not),
// a registry value (type, data, there or not), a service (its configuration
// and whether it is running). `leftOut` takes a file path or "KEY\nVALUE"
// (folded, as the reading keys them) and says whether to skip it.
std::vector<std::string> Differences(const MachineReading& expected, const MachineReading& actual,
                                     const std::function<bool(const std::u16string& entry)>& leftOut);

}  // namespace zentris::test
