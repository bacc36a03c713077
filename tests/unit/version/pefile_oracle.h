// The fixed file information of PE files as two independent readers see
// them, in one line format: Debian's python3-pefile and ours.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace zentris::test {

// "none", or the block's length word and the first six fixed file
// information words in hex.
std::map<std::string, std::string> PefileVersions(const std::vector<std::string>& hostPaths);
std::string OurVersionLine(const std::string& hostPath);

}  // namespace zentris::test
