// The part of AppendStream both backends share: a C runtime stream once open.
#include <cstdio>

#include "platform/files.h"

namespace platform {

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
