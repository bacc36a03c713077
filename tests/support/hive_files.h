// Hive files for tests, made by hivex's own shell (hivexsh -w) on a copy of
// the known-good minimal hive, so that our reader meets files it did not write.
#pragma once

#include <string>

namespace zentris::test {

// Writes a hive at `hostPath` (its directory is created) after running the
// hivexsh commands on it (one per line, "commit" added at the end). Throws
// when hivexsh fails.
void MakeHiveFile(const std::string& hostPath, const std::string& hivexshCommands);

// The host path of the known-good minimal hive.
std::string MinimalHivePath();

}  // namespace zentris::test
