// Hive files for tests: an empty hive of the machine's own (scenario-hive)
// filled by hivex's own shell (hivexsh -w), so that our reader meets keys and
// values it did not write.
#pragma once

#include <string>

namespace zentris::test {

// Writes a hive at `hostPath` (its directory is created) after running the
// hivexsh commands on it (one per line, "commit" added at the end). Throws
// when hivexsh fails.
void MakeHiveFile(const std::string& hostPath, const std::string& hivexshCommands);

}  // namespace zentris::test
