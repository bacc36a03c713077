// The build installed with `cmake --install` into a temporary prefix, once
// per test program, for tests that run the programs from their installed
// layout.
#pragma once

#include <string>

namespace zentris::test {

// The prefix (PREFIX/bin, PREFIX/lib/zentris, PREFIX/share/...); installs on
// first use and fails the test program when the install fails.
const std::string& InstalledPrefix();

}  // namespace zentris::test
