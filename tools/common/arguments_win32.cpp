#ifdef _WIN32
#include "win32/windows_include.h"
// After <windows.h>: CommandLineToArgvW.
#include <shellapi.h>

#include "common/arguments.h"
#include "platform/text.h"

namespace zentris {

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!wide) return std::vector<std::string>(argv + 1, argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) {
    args.push_back(platform::WideToUtf8(platform::win32::FromWide(wide[i])));
  }
  ::LocalFree(wide);
  return args;
}

}  // namespace zentris
#endif
