#include "toolkit/package/stored_reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "toolkit/package/archive.h"
#include "toolkit/package/package_file.h"

namespace package {
namespace {
// The copy's buffer: large enough that a big member costs few calls.
constexpr std::size_t kPiece = 256 * 1024;
}  // namespace

StoredReader::StoredReader(const CZIPFile& member) : member_(member), size_(member.StoredSize()) {}

std::size_t StoredReader::ReadFrom(std::uint64_t offset, void* buffer, std::size_t size) const {
  if (offset >= size_) return 0;
  size = static_cast<std::size_t>(std::min<std::uint64_t>(size, size_ - offset));
  const PackageBytes& inPackage = member_.InPackage();
  if (!inPackage.archive) {
    std::memcpy(buffer, member_.data.data() + offset, size);
    return size;
  }
  return inPackage.archive->ReadAt(inPackage.offset + offset, buffer, size);
}

std::ptrdiff_t StoredReader::Read(void* buffer, std::size_t size) {
  try {
    std::size_t got = ReadFrom(next_, buffer, size);
    next_ += got;
    return static_cast<std::ptrdiff_t>(got);
  } catch (const FileException&) {
    readError_ = std::current_exception();
    return -1;
  }
}

std::size_t StoredReader::Peek(void* buffer, std::size_t size) const { return ReadFrom(0, buffer, size); }

std::uint64_t StoredReader::CopyTo(OwnedFile& file) {
  const std::uint64_t start = next_;
  if (!member_.InPackage().archive) {
    // Held bytes go in one write.
    file.WriteAll(member_.data.data() + next_, static_cast<std::size_t>(size_ - next_));
    next_ = size_;
    return size_ - start;
  }
  std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size_ - next_)));
  while (next_ < size_) {
    std::size_t got = ReadFrom(next_, piece.data(), piece.size());
    if (got == 0) throw FileException{FileException::kEndOfFile};
    file.WriteAll(piece.data(), got);
    next_ += got;
  }
  return size_ - start;
}

void StoredReader::RaiseReadError() const {
  if (readError_) std::rethrow_exception(readError_);
}

}  // namespace package
