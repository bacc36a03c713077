// Host files for zentris-pack, read or written through one stdio stream,
// with adapters that make one the source or sink of an archive or of the
// SZDD codec.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/szdd.h"
#include "toolkit/package/byte_stream.h"

namespace pack {

class HostFile {
 public:
  // mode as for fopen ("rb", "wb"). Check IsOpen; Error() tells why not.
  HostFile(const std::string& path, const char* mode);
  ~HostFile();
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  bool IsOpen() const { return file_ != nullptr; }
  const std::string& Error() const { return error_; }
  const std::string& Path() const { return path_; }
  // The size at opening, for a file opened for reading.
  std::uint64_t Size() const { return size_; }
  std::uint64_t Position() const { return position_; }

  // Up to `size` bytes; fewer at the end. False on a read error.
  bool Read(void* buffer, std::size_t size, std::size_t& got);
  bool Write(const void* data, std::size_t size);
  // Flushes and closes; false when a write did not reach the file.
  bool Close();

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  std::string error_;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
};

// An archive's source or sink; failures raise FileException.
class HostSource : public package::ByteSource {
 public:
  explicit HostSource(HostFile& file) : file_(file) {}
  std::size_t Read(void* buffer, std::size_t size) override;
  std::uint64_t Remaining() override;

 private:
  HostFile& file_;
};

class HostSink : public package::ByteSink {
 public:
  explicit HostSink(HostFile& file) : file_(file) {}
  void Write(const void* data, std::size_t size) override;

 private:
  HostFile& file_;
};

// The SZDD codec's reader and writer.
class HostReader : public platform::szdd::ByteReader {
 public:
  explicit HostReader(HostFile& file) : file_(file) {}
  std::ptrdiff_t Read(void* buffer, std::size_t size) override;

 private:
  HostFile& file_;
};

class HostWriter : public platform::szdd::ByteWriter {
 public:
  explicit HostWriter(HostFile& file) : file_(file) {}
  bool Write(const void* data, std::size_t size) override { return file_.Write(data, size); }

 private:
  HostFile& file_;
};

// A whole host file, or nothing with the reason in `error`.
std::optional<std::string> ReadHostFile(const std::string& path, std::string& error);

}  // namespace pack
