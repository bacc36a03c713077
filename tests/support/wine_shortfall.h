// Where Wine's Win32 falls short of Windows, a test run under Wine checks what
// Wine does instead and names the shortfall; scripts/wine-suite lists them.
#pragma once

#include <string>

namespace zentris::test {

// True in a Windows build running under Wine.
bool RunningOnWine();

// True when Wine lets a read-only file be opened for writing, as it does when
// it runs as root (it keeps the attribute as missing Unix write permission).
bool WineWritesReadOnlyFiles();

// Records the shortfall in the test's output ("Wine shortfall: WHAT").
void NoteWineShortfall(const std::string& what);

}  // namespace zentris::test
