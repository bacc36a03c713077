// The file system, with Win32 semantics: Windows paths, attributes, share
// modes and Win32 status codes.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/status.h"

namespace platform {

// A file opened for appending, as the C runtime's fopen(path, "a") does:
// created when missing, buffered, flushed when closed.
class AppendStream {
 public:
  static std::unique_ptr<AppendStream> Open(std::u16string_view path);
  ~AppendStream();
  AppendStream(const AppendStream&) = delete;
  AppendStream& operator=(const AppendStream&) = delete;

  bool Write(const void* data, std::size_t size);
  void Close();

 private:
  explicit AppendStream(void* stream) : stream_(stream) {}
  void* stream_;
};

}  // namespace platform
