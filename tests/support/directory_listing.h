// The names in a directory of the current machine, through the platform's
// own listing calls, so that a test sees what a Windows program would.
#pragma once

#include <string>
#include <vector>

namespace zentris::test {

// Every name in `directory` but "." and "..", sorted; empty when the
// directory cannot be listed.
std::vector<std::u16string> ListDirectory(const std::u16string& directory);

}  // namespace zentris::test
