#include "host_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/file_argument.h"
#include "toolkit/package/package_errors.h"

namespace pack {

HostFile::HostFile(const std::string& path, const char* mode) : path_(path) {
  // C:\... is a file on the machine.
  auto host = zentris::HostPathOf(path, error_);
  if (!host) return;
  std::error_code ignored;
  if (mode[0] == 'r' && std::filesystem::is_directory(*host, ignored)) {
    error_ = "is a directory";
    return;
  }
  file_ = std::fopen(host->c_str(), mode);
  if (!file_) {
    error_ = std::strerror(errno);
    return;
  }
  if (mode[0] == 'r' && std::fseek(file_, 0, SEEK_END) == 0) {
    long end = std::ftell(file_);
    size_ = end > 0 ? static_cast<std::uint64_t>(end) : 0;
    std::fseek(file_, 0, SEEK_SET);
  }
}

HostFile::~HostFile() {
  if (file_) std::fclose(file_);
}

bool HostFile::Read(void* buffer, std::size_t size, std::size_t& got) {
  got = std::fread(buffer, 1, size, file_);
  position_ += got;
  if (got < size && std::ferror(file_)) {
    error_ = std::strerror(errno);
    return false;
  }
  return true;
}

bool HostFile::Write(const void* data, std::size_t size) {
  if (std::fwrite(data, 1, size, file_) != size) {
    error_ = std::strerror(errno);
    return false;
  }
  position_ += size;
  return true;
}

bool HostFile::Close() {
  if (!file_) return false;
  bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
  if (!ok) error_ = std::strerror(errno);
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  return ok;
}

std::size_t HostSource::Read(void* buffer, std::size_t size) {
  std::size_t got = 0;
  if (!file_.Read(buffer, size, got)) throw package::FileException{package::FileException::kGeneric};
  return got;
}

std::uint64_t HostSource::Remaining() {
  return file_.Size() > file_.Position() ? file_.Size() - file_.Position() : 0;
}

void HostSink::Write(const void* data, std::size_t size) {
  if (!file_.Write(data, size)) throw package::FileException{package::FileException::kDiskFull};
}

std::ptrdiff_t HostReader::Read(void* buffer, std::size_t size) {
  std::size_t got = 0;
  if (!file_.Read(buffer, size, got)) return -1;
  return static_cast<std::ptrdiff_t>(got);
}

std::optional<std::string> ReadHostFile(const std::string& path, std::string& error) {
  HostFile file(path, "rb");
  if (!file.IsOpen()) {
    error = path + ": " + file.Error();
    return std::nullopt;
  }
  std::string bytes(file.Size(), '\0');
  std::size_t got = 0;
  if (!file.Read(bytes.data(), bytes.size(), got) || got != bytes.size()) {
    error = path + ": " + (file.Error().empty() ? "changed while reading" : file.Error());
    return std::nullopt;
  }
  return bytes;
}

}  // namespace pack
