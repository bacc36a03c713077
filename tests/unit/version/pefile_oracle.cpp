#include "pefile_oracle.h"

#include <cstdio>
#include <stdexcept>

#include "platform/pe_version.h"
#include "support/run_program.h"

namespace zentris::test {

std::map<std::string, std::string> PefileVersions(const std::vector<std::string>& hostPaths) {
  std::vector<std::string> argv = {"/usr/bin/python3",
                                   std::string(ZENTRIS_SOURCE_DIR) + "/tests/support/pefile_versions.py"};
  argv.insert(argv.end(), hostPaths.begin(), hostPaths.end());
  ProgramResult result = RunProgram(argv);
  if (result.exitCode != 0) throw std::runtime_error("pefile failed: " + result.err);
  std::map<std::string, std::string> lines;
  for (const auto& line : Lines(result.out)) {
    auto tab = line.find('\t');
    if (tab != std::string::npos) lines[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return lines;
}

std::string OurVersionLine(const std::string& hostPath) {
  auto block = platform::pe::VersionBlockOfFile(hostPath);
  auto info = block ? platform::pe::FixedFileInfoOf(*block) : std::nullopt;
  if (!info) return "none";
  char line[128];
  std::snprintf(line, sizeof line, "%x %x %x %x %x %x %x", (*block)[0] | ((*block)[1] << 8),
                info->signature, info->structVersion, info->fileVersionMS, info->fileVersionLS,
                info->productVersionMS, info->productVersionLS);
  return line;
}

}  // namespace zentris::test
