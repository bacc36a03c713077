// Where Wine's Win32 falls short of Windows, a test run under Wine checks what
// Wine does instead and names the shortfall; scripts/wine-suite lists them.
#pragma once

#include <string>

namespace zentris::test {

// True in a Windows build running under Wine.
bool RunningOnWine();

// Records the shortfall in the test's output ("Wine shortfall: WHAT").
void NoteWineShortfall(const std::string& what);

}  // namespace zentris::test
