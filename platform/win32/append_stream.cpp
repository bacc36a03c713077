#include <cstdio>

#include "platform/files.h"
#include "windows_include.h"

namespace platform {

std::unique_ptr<AppendStream> AppendStream::Open(std::u16string_view path) {
  // The runtime's fopen opens through CreateFile, whose status stays the
  // thread's last error when it fails.
  std::FILE* file = ::_wfopen(win32::WideZ(path), L"ab");
  if (!file) return nullptr;
  return std::unique_ptr<AppendStream>(new AppendStream(file));
}

}  // namespace platform
