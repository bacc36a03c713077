#include <cstdio>

#include "machine.h"
#include "platform/files.h"

namespace platform {

std::unique_ptr<AppendStream> AppendStream::Open(std::u16string_view path) {
  const auto* machine = posix::CurrentMachine();
  if (!machine) {
    SetLastError(kPathNotFound);
    return nullptr;
  }
  auto host = machine->HostPath(path);
  if (!host) {
    SetLastError(kPathNotFound);
    return nullptr;
  }
  std::FILE* file = std::fopen(host->c_str(), "ab");
  if (!file) {
    SetLastError(kPathNotFound);
    return nullptr;
  }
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
