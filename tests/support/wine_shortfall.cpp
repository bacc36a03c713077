#include "support/wine_shortfall.h"

#include <gtest/gtest.h>

#include <iostream>

#ifdef _WIN32
#include "win32/windows_include.h"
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

bool WineWritesReadOnlyFiles() {
#ifdef _WIN32
  if (!RunningOnWine()) return false;
  static const bool writes = [] {
    wchar_t folder[MAX_PATH + 1] = {};
    wchar_t probe[MAX_PATH + 1] = {};
    if (!::GetTempPathW(MAX_PATH + 1, folder) || !::GetTempFileNameW(folder, L"ro", 0, probe)) return false;
    ::SetFileAttributesW(probe, FILE_ATTRIBUTE_READONLY);
    HANDLE file = ::CreateFileW(probe, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    bool opened = file != INVALID_HANDLE_VALUE;
    if (opened) ::CloseHandle(file);
    ::SetFileAttributesW(probe, FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(probe);
    return opened;
  }();
  return writes;
#else
  return false;
#endif
}

void NoteWineShortfall(const std::string& what) {
  std::cout << "Wine shortfall: " << what << std::endl;
  ::testing::Test::RecordProperty("wine_shortfall", what);
}

}  // namespace zentris::test
