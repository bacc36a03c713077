// The runtime library's append stream: _wfopen(path, "ab"), which opens with
// reading and writing shared and keeps the status of its CreateFile as the
// thread's last error when it fails.
#include <cstdio>

#include "platform/files.h"
#include "win32/windows_include.h"

namespace platform {

std::unique_ptr<AppendStream> AppendStream::Open(std::u16string_view path) {
  std::FILE* file = ::_wfopen(win32::WideZ(path), L"ab");
  if (!file) return nullptr;
  return std::unique_ptr<AppendStream>(new AppendStream(file));
}

AppendStream::~AppendStream() { Close(); }

bool AppendStream::Write(const void* data, std::size_t size) {
  if (!stream_) return false;
  return std::fwrite(data, 1, size, static_cast<std::FILE*>(stream_)) == size;
}

void AppendStream::Close() {
  if (stream_) {
    std::fclose(static_cast<std::FILE*>(stream_));
    stream_ = nullptr;
  }
}

}  // namespace platform
