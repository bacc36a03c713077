#include "toolkit/package/archive.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/text.h"

namespace package {
namespace {
constexpr std::uint8_t kLongLength = 0xFF;
constexpr std::uint16_t kWideMarker = 0xFFFE;
constexpr std::uint16_t kLongerLength = 0xFFFF;
constexpr std::uint16_t kLongCount = 0xFFFF;

[[noreturn]] void EndOfFile() { throw ArchiveException{ArchiveException::kEndOfFile}; }
}  // namespace

Archive::Archive(ByteSource& source, std::size_t bufferSize)
    : source_(&source), buffer_(std::max<std::size_t>(bufferSize, 16)) {}

Archive::Archive(ByteSink& sink, std::size_t bufferSize)
    : sink_(&sink), buffer_(std::max<std::size_t>(bufferSize, 16)) {}

std::size_t Archive::Refill() {
  position_ = 0;
  end_ = source_->Read(buffer_.data(), buffer_.size());
  return end_;
}

std::size_t Archive::Read(void* buffer, std::size_t size) {
  if (size == 0) return 0;
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    if (position_ == end_) {
      // Large blocks go straight from the source, past the buffer.
      if (size - done >= buffer_.size()) {
        std::size_t got = source_->Read(out + done, size - done);
        done += got;
        break;
      }
      if (Refill() == 0) break;
    }
    std::size_t count = std::min(size - done, end_ - position_);
    std::memcpy(out + done, buffer_.data() + position_, count);
    position_ += count;
    done += count;
  }
  return done;
}

void Archive::ReadExact(void* buffer, std::size_t size) {
  if (Read(buffer, size) != size) EndOfFile();
}

std::uint64_t Archive::Remaining() { return (end_ - position_) + source_->Remaining(); }

void Archive::Require(std::uint64_t size) {
  if (size > Remaining()) EndOfFile();
}

std::uint64_t Archive::Skip(std::uint64_t size) {
  Require(size);
  const std::size_t buffered = end_ - position_;
  const std::uint64_t start = source_->Position() - buffered;
  if (size <= buffered) {
    position_ += static_cast<std::size_t>(size);
  } else {
    position_ = end_ = 0;
    source_->Skip(size - buffered);
  }
  return start;
}

const unsigned char* Archive::Buffered(std::size_t size) {
  if (end_ - position_ < size) return nullptr;
  const unsigned char* bytes = buffer_.data() + position_;
  position_ += size;
  return bytes;
}

std::uint8_t Archive::ReadU8() {
  if (const unsigned char* b = Buffered(1)) return b[0];
  std::uint8_t b;
  ReadExact(&b, 1);
  return b;
}

std::uint16_t Archive::ReadU16() {
  unsigned char copy[2];
  const unsigned char* b = Buffered(2);
  if (!b) {
    ReadExact(copy, 2);
    b = copy;
  }
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t Archive::ReadU32() {
  unsigned char copy[4];
  const unsigned char* b = Buffered(4);
  if (!b) {
    ReadExact(copy, 4);
    b = copy;
  }
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

std::uint32_t Archive::ReadCount() {
  std::uint16_t count = ReadU16();
  if (count != kLongCount) return count;
  return ReadU32();
}

std::u16string Archive::ReadString() {
  bool wide = false;
  std::uint32_t length = 0;
  for (;;) {
    std::uint8_t b = ReadU8();
    if (b < kLongLength) {
      length = b;
      break;
    }
    std::uint16_t w = ReadU16();
    if (w == kWideMarker) {
      if (wide) throw ArchiveException{ArchiveException::kBadFormat};
      wide = true;
      continue;
    }
    length = w == kLongerLength ? ReadU32() : w;
    break;
  }
  if (!wide) {
    Require(length);
    std::string bytes(length, '\0');
    ReadExact(bytes.data(), length);
    return platform::AnsiToWide(bytes);
  }
  Require(std::uint64_t{length} * 2);
  std::string bytes(std::size_t{length} * 2, '\0');
  ReadExact(bytes.data(), bytes.size());
  std::u16string text(length, u'\0');
  for (std::size_t i = 0; i < length; ++i) {
    text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                    (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  return text;
}

void Archive::Write(const void* data, std::size_t size) {
  if (size == 0) return;  // an empty member's data may have no buffer at all
  const auto* in = static_cast<const unsigned char*>(data);
  if (size >= buffer_.size()) {
    Flush();
    sink_->Write(in, size);
    return;
  }
  if (position_ + size > buffer_.size()) Flush();
  std::memcpy(buffer_.data() + position_, in, size);
  position_ += size;
}

void Archive::Flush() {
  if (position_ == 0) return;
  std::size_t count = position_;
  position_ = 0;
  sink_->Write(buffer_.data(), count);
}

void Archive::WriteU8(std::uint8_t value) { Write(&value, 1); }

void Archive::WriteU16(std::uint16_t value) {
  unsigned char b[2] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8)};
  Write(b, 2);
}

void Archive::WriteU32(std::uint32_t value) {
  unsigned char b[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                        static_cast<unsigned char>(value >> 16),
                        static_cast<unsigned char>(value >> 24)};
  Write(b, 4);
}

void Archive::WriteCount(std::uint32_t count) {
  if (count < kLongCount) {
    WriteU16(static_cast<std::uint16_t>(count));
    return;
  }
  WriteU16(kLongCount);
  WriteU32(count);
}

void Archive::WriteString(std::u16string_view text) {
  if (text.size() >= std::numeric_limits<std::uint32_t>::max())
    throw ArchiveException{ArchiveException::kBadFormat};
  auto length = static_cast<std::uint32_t>(text.size());
  WriteU8(kLongLength);
  WriteU16(kWideMarker);
  if (length < kLongLength) {
    WriteU8(static_cast<std::uint8_t>(length));
  } else {
    WriteU8(kLongLength);
    if (length < kWideMarker) {
      WriteU16(static_cast<std::uint16_t>(length));
    } else {
      WriteU16(kLongerLength);
      WriteU32(length);
    }
  }
  for (char16_t c : text) WriteU16(static_cast<std::uint16_t>(c));
}

}  // namespace package
