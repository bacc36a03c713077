// LZ expansion on the emulated machine: LZ handles over the machine's open
// files, so share modes and the read-only attribute hold as for any open.
#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/files.h"
#include "platform/lz.h"
#include "platform/szdd.h"
#include "real_calls.h"

namespace platform {
namespace {

constexpr std::uint32_t kCopyChunk = 64 * 1024;

struct LzFile {
  Handle file = kInvalidHandleValue;
  bool compressed = false;
  std::uint32_t expandedLength = 0;  // of a compressed file
};

class LzFiles {
 public:
  LzHandle Add(const LzFile& file) {
    std::lock_guard lock(mutex_);
    while (next_ <= 0 || files_.count(next_)) next_ = next_ <= 0 ? 1 : next_ + 1;
    files_[next_] = file;
    return next_++;
  }

  std::optional<LzFile> Find(LzHandle handle) {
    std::lock_guard lock(mutex_);
    auto it = files_.find(handle);
    if (it == files_.end()) return std::nullopt;
    return it->second;
  }

  std::optional<LzFile> Remove(LzHandle handle) {
    std::lock_guard lock(mutex_);
    auto it = files_.find(handle);
    if (it == files_.end()) return std::nullopt;
    LzFile file = it->second;
    files_.erase(it);
    return file;
  }

 private:
  std::mutex mutex_;
  std::map<LzHandle, LzFile> files_;
  LzHandle next_ = 1;
};

// The process's open LZ handles: process state, as the kernel objects are.
LzFiles& Files() {
  static LzFiles files;
  return files;
}

class HandleReader final : public szdd::ByteReader {
 public:
  explicit HandleReader(Handle file) : file_(file) {}
  std::ptrdiff_t Read(void* buffer, std::size_t size) override {
    std::uint32_t read = 0;
    auto want = static_cast<std::uint32_t>(std::min<std::size_t>(size, kCopyChunk));
    if (!ReadFile(file_, buffer, want, &read)) return -1;
    return read;
  }

 private:
  Handle file_;
};

class HandleWriter final : public szdd::ByteWriter {
 public:
  explicit HandleWriter(Handle file) : file_(file) {}
  bool Write(const void* data, std::size_t size) override {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
      auto piece = static_cast<std::uint32_t>(std::min<std::size_t>(size, kCopyChunk));
      std::uint32_t written = 0;
      if (!WriteFile(file_, bytes, piece, &written) || written != piece) return false;
      bytes += piece;
      size -= piece;
    }
    return true;
  }

 private:
  Handle file_;
};

// OpenFile's share flags as CreateFile's share mode; compatibility mode
// lets others read and write.
std::uint32_t ShareMode(std::uint16_t style) {
  switch (style & 0x70) {
    case kOfShareExclusive: return 0;
    case kOfShareDenyWrite: return kFileShareRead;
    case kOfShareDenyRead: return kFileShareWrite;
    default: return kFileShareRead | kFileShareWrite;
  }
}

std::uint32_t Access(std::uint16_t style) {
  if (style & kOfCreate) return kGenericRead | kGenericWrite;
  switch (style & 0x3) {
    case kOfWrite: return kGenericWrite;
    case kOfReadWrite: return kGenericRead | kGenericWrite;
    default: return kGenericRead;
  }
}

// Reads what there is of the first kHeaderSize bytes.
std::optional<std::vector<std::uint8_t>> ReadStart(Handle file) {
  std::vector<std::uint8_t> start(szdd::kHeaderSize);
  std::uint32_t read = 0;
  if (!ReadFile(file, start.data(), static_cast<std::uint32_t>(start.size()), &read)) return std::nullopt;
  start.resize(read);
  return start;
}

std::int32_t CountOf(std::uint64_t written) {
  return static_cast<std::int32_t>(std::min<std::uint64_t>(written, std::numeric_limits<std::int32_t>::max()));
}

std::int32_t CopyPlain(Handle from, Handle to) {
  std::vector<std::uint8_t> buffer(kCopyChunk);
  HandleWriter writer(to);
  std::uint64_t total = 0;
  for (;;) {
    std::uint32_t read = 0;
    if (!ReadFile(from, buffer.data(), kCopyChunk, &read)) return kLzErrorRead;
    if (read == 0) return CountOf(total);
    if (!writer.Write(buffer.data(), read)) return kLzErrorWrite;
    total += read;
  }
}

}  // namespace

namespace real {

LzHandle LZOpenFile(std::u16string_view fileName, std::uint16_t style) {
  // OpenFile keeps the full path in its OFSTRUCT: a longer one is refused,
  // with the status Wine gives (the documentation names none).
  if (GetFullPathName(fileName).size() > kLzMaxPathLength) {
    SetLastError(kInvalidData);
    return kLzErrorBadInHandle;
  }
  std::uint32_t disposition = (style & kOfCreate) ? kCreateAlways : kOpenExisting;
  Handle file = CreateFile(fileName, Access(style), ShareMode(style), disposition, kFileAttributeNormal);
  if (file == kInvalidHandleValue) return kLzErrorBadInHandle;
  LzFile lz{file, false, 0};
  // Only a file opened for reading alone is looked at for compression.
  if ((style & (kOfCreate | 0x3)) == kOfRead) {
    auto start = ReadStart(file);
    if (!start) {
      CloseHandle(file);
      return kLzErrorRead;
    }
    szdd::Header header;
    switch (szdd::ParseHeader(*start, header)) {
      case szdd::HeaderKind::kSzdd:
        lz.compressed = true;
        lz.expandedLength = header.length;
        break;
      case szdd::HeaderKind::kUnknownMode:
        CloseHandle(file);
        return kLzErrorUnknownAlg;
      case szdd::HeaderKind::kNotSzdd:
        break;
    }
  }
  return Files().Add(lz);
}

std::int32_t LZCopy(LzHandle source, LzHandle destination) {
  auto from = Files().Find(source);
  if (!from) return kLzErrorBadInHandle;
  auto to = Files().Find(destination);
  if (!to) return kLzErrorBadOutHandle;
  // The whole source, from its first byte of data, however often it is copied.
  auto dataStart = static_cast<std::int32_t>(from->compressed ? szdd::kHeaderSize : 0);
  if (SetFilePointer(from->file, dataStart, nullptr, kFileBegin) == kInvalidSetFilePointer) return kLzErrorRead;
  if (!from->compressed) return CopyPlain(from->file, to->file);

  HandleReader reader(from->file);
  HandleWriter writer(to->file);
  szdd::ExpandResult result = szdd::ExpandData(reader, from->expandedLength, writer);
  switch (result.status) {
    case szdd::ExpandStatus::kReadError: return kLzErrorRead;
    case szdd::ExpandStatus::kWriteError: return kLzErrorWrite;
    default: return CountOf(result.written);  // a short file counts what it gave, as lz32 does
  }
}

void LZClose(LzHandle handle) {
  if (auto file = Files().Remove(handle)) CloseHandle(file->file);
}

std::int32_t LZCopyFromStream(szdd::ByteReader& stored, Handle destination) {
  // The header decides: the first bytes, however the reader hands them out.
  std::array<std::uint8_t, szdd::kHeaderSize> start{};
  std::size_t have = 0;
  while (have < start.size()) {
    std::ptrdiff_t got = stored.Read(start.data() + have, start.size() - have);
    if (got < 0) return kLzErrorRead;
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  HandleWriter writer(destination);
  szdd::Header header;
  switch (szdd::ParseHeader(std::span<const std::uint8_t>(start.data(), have), header)) {
    case szdd::HeaderKind::kNotSzdd: {
      if (!writer.Write(start.data(), have)) return kLzErrorWrite;
      std::vector<std::uint8_t> buffer(kCopyChunk);
      std::uint64_t total = have;
      for (;;) {
        std::ptrdiff_t got = stored.Read(buffer.data(), buffer.size());
        if (got < 0) return kLzErrorRead;
        if (got == 0) return CountOf(total);
        if (!writer.Write(buffer.data(), static_cast<std::size_t>(got))) return kLzErrorWrite;
        total += static_cast<std::uint64_t>(got);
      }
    }
    case szdd::HeaderKind::kUnknownMode:
      return kLzErrorUnknownAlg;
    case szdd::HeaderKind::kSzdd:
      break;
  }
  szdd::ExpandResult result = szdd::ExpandData(stored, header.length, writer);
  switch (result.status) {
    case szdd::ExpandStatus::kReadError:
      return kLzErrorRead;
    case szdd::ExpandStatus::kWriteError:
      return kLzErrorWrite;
    default:
      return CountOf(result.written);  // a short file counts what it gave, as lz32 does
  }
}

}  // namespace real

bool LzExpandsInProcess() { return true; }
}  // namespace platform
