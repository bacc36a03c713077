// The runtime library's append stream on the machine's own open files, so
// that it meets read-only attributes and share modes as fopen(path, "a")
// meets them on Windows (the C runtime opens with reading and writing
// shared). Bytes are buffered and reach the end of the file when the buffer
// fills and when the stream is closed.
#include <string>

#include "files/open_file.h"
#include "platform/files.h"

namespace platform {
namespace {

constexpr std::size_t kBufferSize = 4096;

struct Stream {
  Handle file;
  std::string pending;
};

bool Flush(Stream& stream) {
  if (stream.pending.empty()) return true;
  SetFilePointer(stream.file, 0, nullptr, kFileEnd);
  std::uint32_t written = 0;
  bool ok = WriteFile(stream.file, stream.pending.data(), static_cast<std::uint32_t>(stream.pending.size()),
                      &written);
  stream.pending.clear();
  return ok;
}

}  // namespace

std::unique_ptr<AppendStream> AppendStream::Open(std::u16string_view path) {
  Handle file = posix::OpenHostFile(path, kGenericWrite, kFileShareRead | kFileShareWrite, kOpenAlways,
                                    kFileAttributeNormal);
  if (file == kInvalidHandleValue) return nullptr;
  return std::unique_ptr<AppendStream>(new AppendStream(new Stream{file, {}}));
}

AppendStream::~AppendStream() { Close(); }

bool AppendStream::Write(const void* data, std::size_t size) {
  if (!stream_) return false;
  auto& stream = *static_cast<Stream*>(stream_);
  stream.pending.append(static_cast<const char*>(data), size);
  return stream.pending.size() < kBufferSize || Flush(stream);
}

void AppendStream::Close() {
  if (!stream_) return;
  auto* stream = static_cast<Stream*>(stream_);
  Flush(*stream);
  CloseHandle(stream->file);
  delete stream;
  stream_ = nullptr;
}

}  // namespace platform
