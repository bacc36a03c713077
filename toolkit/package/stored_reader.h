// Reads a member's stored bytes from the first on, piece by piece: from
// memory where the member holds them, else from the package, so that a
// member of any size is copied through a bounded buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>

#include "platform/szdd.h"
#include "toolkit/package/zip_file.h"

namespace package {

class OwnedFile;

class StoredReader final : public platform::szdd::ByteReader {
 public:
  // The member (and the archive it was read from) must outlive the reader.
  explicit StoredReader(const CZIPFile& member);

  // As an SZDD reader: a read error of the package ends the read with -1 and
  // is kept for RaiseReadError.
  std::ptrdiff_t Read(void* buffer, std::size_t size) override;
  // The first bytes, up to `size`, whatever has been read: their count.
  std::size_t Peek(void* buffer, std::size_t size) const;
  // Writes the bytes not yet read to `file`: their count. A failed read or
  // write raises FileException.
  std::uint64_t CopyTo(OwnedFile& file);
  // Raises the read error a Read met, if it met one: a package that cannot
  // be read ends the package run.
  void RaiseReadError() const;

 private:
  // Up to `size` bytes from `offset` of the stored bytes.
  std::size_t ReadFrom(std::uint64_t offset, void* buffer, std::size_t size) const;

  const CZIPFile& member_;
  std::uint64_t size_;
  std::uint64_t next_ = 0;
  std::exception_ptr readError_;
};

}  // namespace package
