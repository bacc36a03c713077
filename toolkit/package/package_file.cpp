#include "toolkit/package/package_file.h"

#include <algorithm>

#include "toolkit/package/package_errors.h"

namespace package {
namespace {
constexpr std::uint32_t kLargestTransfer = 1u << 30;

[[noreturn]] void RaiseLastError() {
  platform::Status status = platform::GetLastError();
  throw FileException{FileErrorCause(status), status};
}
}  // namespace

OwnedFile::OwnedFile(std::u16string_view path, std::uint32_t access, std::uint32_t share,
                     std::uint32_t disposition)
    : handle_(platform::CreateFile(path, access, share, disposition,
                                   platform::kFileAttributeNormal)) {}

void OwnedFile::WriteAll(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    auto chunk = static_cast<std::uint32_t>(std::min<std::size_t>(size, kLargestTransfer));
    std::uint32_t written = 0;
    if (!platform::WriteFile(handle_.Get(), bytes, chunk, &written)) RaiseLastError();
    if (written == 0) throw FileException{FileException::kDiskFull};
    bytes += written;
    size -= written;
  }
}

FileSource::FileSource(const OwnedFile& file) : handle_(file.Get()) {
  std::uint32_t high = 0;
  platform::SetLastError(platform::kSuccess);
  std::uint32_t low = platform::GetFileSize(handle_, &high);
  if (low == platform::kInvalidFileSize && platform::GetLastError() != platform::kSuccess)
    RaiseLastError();
  std::int32_t positionHigh = 0;
  std::uint32_t positionLow =
      platform::SetFilePointer(handle_, 0, &positionHigh, platform::kFileCurrent);
  std::uint64_t size = (std::uint64_t{high} << 32) | low;
  position_ = (std::uint64_t{static_cast<std::uint32_t>(positionHigh)} << 32) | positionLow;
  remaining_ = size > position_ ? size - position_ : 0;
}

std::size_t FileSource::ReadHere(void* buffer, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    auto chunk = static_cast<std::uint32_t>(std::min<std::size_t>(size - done, kLargestTransfer));
    std::uint32_t got = 0;
    if (!platform::ReadFile(handle_, bytes + done, chunk, &got)) RaiseLastError();
    if (got == 0) break;
    done += got;
  }
  return done;
}

std::size_t FileSource::Read(void* buffer, std::size_t size) {
  std::size_t done = ReadHere(buffer, size);
  position_ += done;
  remaining_ -= std::min<std::uint64_t>(remaining_, done);
  return done;
}

void FileSource::MoveTo(std::uint64_t offset) {
  auto high = static_cast<std::int32_t>(offset >> 32);
  platform::SetLastError(platform::kSuccess);
  if (platform::SetFilePointer(handle_, static_cast<std::int32_t>(offset & 0xFFFFFFFFu), &high, platform::kFileBegin) ==
          platform::kInvalidSetFilePointer &&
      platform::GetLastError() != platform::kSuccess)
    RaiseLastError();
}

void FileSource::Skip(std::uint64_t size) {
  size = std::min(size, remaining_);
  MoveTo(position_ + size);
  position_ += size;
  remaining_ -= size;
}

std::size_t FileSource::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) {
  const std::uint64_t end = position_ + remaining_;
  if (offset >= end) return 0;
  size = static_cast<std::size_t>(std::min<std::uint64_t>(size, end - offset));
  MoveTo(offset);
  std::size_t done = ReadHere(buffer, size);
  MoveTo(position_);
  return done;
}

namespace {
constexpr std::uint32_t kShareAll = platform::kFileShareRead | platform::kFileShareWrite;

std::uint64_t SizeOfOpen(const OwnedFile& file) {
  std::uint32_t high = 0;
  platform::SetLastError(platform::kSuccess);
  std::uint32_t low = platform::GetFileSize(file.Get(), &high);
  if (low == platform::kInvalidFileSize && platform::GetLastError() != platform::kSuccess) RaiseLastError();
  return (std::uint64_t{high} << 32) | low;
}
}  // namespace

std::string ReadFileFrom(std::u16string_view path, std::uint64_t offset) {
  OwnedFile file(path, platform::kGenericRead, kShareAll, platform::kOpenExisting);
  if (!file.IsOpen()) RaiseLastError();
  const std::uint64_t size = SizeOfOpen(file);
  if (size <= offset) return {};
  auto high = static_cast<std::int32_t>(offset >> 32);
  platform::SetLastError(platform::kSuccess);
  if (platform::SetFilePointer(file.Get(), static_cast<std::int32_t>(offset & 0xFFFFFFFFu), &high,
                               platform::kFileBegin) == platform::kInvalidSetFilePointer &&
      platform::GetLastError() != platform::kSuccess)
    RaiseLastError();
  std::string bytes(static_cast<std::size_t>(size - offset), '\0');
  FileSource source(file);
  bytes.resize(source.Read(bytes.data(), bytes.size()));
  return bytes;
}

std::uint64_t FileSizeOf(std::u16string_view path) {
  OwnedFile file(path, platform::kGenericRead, kShareAll, platform::kOpenExisting);
  if (!file.IsOpen()) return 0;
  try {
    return SizeOfOpen(file);
  } catch (const FileException&) {
    return 0;
  }
}

}  // namespace package
