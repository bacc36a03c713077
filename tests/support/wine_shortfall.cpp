#include "support/wine_shortfall.h"

#include <gtest/gtest.h>

#include <iostream>

#ifdef _WIN32
#include "../../platform/win32/windows_include.h"
#endif

namespace zentris::test {

bool RunningOnWine() {
#ifdef _WIN32
  // Wine's ntdll exports its version; Windows' does not.
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

void NoteWineShortfall(const std::string& what) {
  std::cout << "Wine shortfall: " << what << std::endl;
  ::testing::Test::RecordProperty("wine_shortfall", what);
}

}  // namespace zentris::test
