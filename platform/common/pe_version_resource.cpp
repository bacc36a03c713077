// Finds the version resource of a PE image: DOS header, PE headers, section
// table, then the three levels of the resource directory (type, name,
// language). The walk has a fixed depth and each directory a 16-bit count of
// entries, so no crafted directory can make it loop; every read names its
// range and fails when the range is not in the image.
#include <algorithm>
#include <cstring>
#include <fstream>

#include "little_endian.h"
#include "platform/pe_version.h"

namespace platform::pe {
namespace {

constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::uint32_t kResourceDirectoryIndex = 2;
constexpr std::uint32_t kVersionType = 16;  // RT_VERSION
constexpr std::uint32_t kVersionName = 1;   // VS_VERSION_INFO
constexpr std::uint32_t kSubdirectoryFlag = 0x80000000u;
constexpr std::size_t kBlockHeaderSize = 6;
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::size_t kDirectoryHeaderSize = 16;
constexpr std::size_t kDirectoryEntrySize = 8;

// size bytes at offset, or nothing when they are not all there.
std::optional<Bytes> ReadBytes(const ReadAt& read, std::uint64_t offset, std::size_t size) {
  Bytes bytes(size);
  if (!read(offset, size, bytes.data())) return std::nullopt;
  return bytes;
}

struct Section {
  std::uint32_t virtualAddress = 0;
  std::uint32_t mappedSize = 0;  // the part of the section backed by file bytes
  std::uint32_t rawOffset = 0;
};

// The headers of a PE image and reads of its mapped bytes by RVA.
class Image {
 public:
  explicit Image(const ReadAt& read) : read_(read) {}

  // Reads the headers; false when the bytes are not a PE image.
  bool Load() {
    auto dos = ReadBytes(read_, 0, 64);
    if (!dos || (*dos)[0] != 'M' || (*dos)[1] != 'Z') return false;
    std::uint64_t peOffset = ReadU32(dos->data() + 0x3C);
    auto header = ReadBytes(read_, peOffset, 24);
    if (!header || std::memcmp(header->data(), "PE\0\0", 4) != 0) return false;
    std::uint16_t sectionCount = ReadU16(header->data() + 6);
    std::uint16_t optionalSize = ReadU16(header->data() + 20);
    auto optional = ReadBytes(read_, peOffset + 24, optionalSize);
    if (!optional || optionalSize < 2) return false;
    if (!ReadResourceDirectory(*optional)) return false;
    return ReadSections(peOffset + 24 + optionalSize, sectionCount);
  }

  std::uint32_t ResourceRva() const { return resourceRva_; }

  // size bytes at an RVA, all inside the file-backed part of one section.
  std::optional<Bytes> ReadRva(std::uint64_t rva, std::size_t size) {
    for (const auto& s : sections_) {
      if (rva < s.virtualAddress) continue;
      std::uint64_t into = rva - s.virtualAddress;
      if (into >= s.mappedSize) continue;
      if (size > s.mappedSize - into) return std::nullopt;
      return ReadBytes(read_, s.rawOffset + into, size);
    }
    return std::nullopt;
  }

 private:
  bool ReadResourceDirectory(const Bytes& optional) {
    std::uint16_t magic = ReadU16(optional.data());
    std::size_t countAt = 0;
    if (magic == kPe32Magic) {
      countAt = 92;
    } else if (magic == kPe32PlusMagic) {
      countAt = 108;
    } else {
      return false;
    }
    std::size_t directoriesAt = countAt + 4;
    std::size_t entryAt = directoriesAt + kResourceDirectoryIndex * 8;
    if (optional.size() < entryAt + 8) return false;
    if (ReadU32(optional.data() + countAt) <= kResourceDirectoryIndex) return false;
    resourceRva_ = ReadU32(optional.data() + entryAt);
    return resourceRva_ != 0 && ReadU32(optional.data() + entryAt + 4) != 0;
  }

  bool ReadSections(std::uint64_t tableOffset, std::uint16_t count) {
    auto table = ReadBytes(read_, tableOffset, std::size_t{count} * kSectionHeaderSize);
    if (!table) return false;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* entry = table->data() + i * kSectionHeaderSize;
      std::uint32_t virtualSize = ReadU32(entry + 8);
      std::uint32_t rawSize = ReadU32(entry + 16);
      // A zero virtual size means the raw size, as the loader takes it; file
      // bytes past the virtual size are not mapped.
      std::uint32_t extent = virtualSize ? virtualSize : rawSize;
      sections_.push_back({ReadU32(entry + 12), std::min(extent, rawSize), ReadU32(entry + 20)});
    }
    return true;
  }

  const ReadAt& read_;
  std::uint32_t resourceRva_ = 0;
  std::vector<Section> sections_;
};

struct DirectoryEntry {
  std::uint32_t name = 0;
  std::uint32_t data = 0;
  bool Named() const { return (name & kSubdirectoryFlag) != 0; }
  bool Subdirectory() const { return (data & kSubdirectoryFlag) != 0; }
  std::uint32_t Offset() const { return data & ~kSubdirectoryFlag; }
};

class ResourceTree {
 public:
  explicit ResourceTree(Image& image) : image_(image) {}

  // The entries of the directory at an offset from the resource section.
  std::optional<std::vector<DirectoryEntry>> Directory(std::uint32_t offset) {
    std::uint64_t at = std::uint64_t{image_.ResourceRva()} + offset;
    auto header = image_.ReadRva(at, kDirectoryHeaderSize);
    if (!header) return std::nullopt;
    std::size_t count = std::size_t{ReadU16(header->data() + 12)} + ReadU16(header->data() + 14);
    auto raw = image_.ReadRva(at + kDirectoryHeaderSize, count * kDirectoryEntrySize);
    if (!raw) return std::nullopt;
    std::vector<DirectoryEntry> entries(count);
    for (std::size_t i = 0; i < count; ++i) {
      entries[i] = {ReadU32(raw->data() + i * 8), ReadU32(raw->data() + i * 8 + 4)};
    }
    return entries;
  }

  // The subdirectory under the entry with a numeric id.
  std::optional<std::uint32_t> SubdirectoryById(std::uint32_t offset, std::uint32_t id) {
    auto entries = Directory(offset);
    if (!entries) return std::nullopt;
    for (const auto& e : *entries) {
      if (!e.Named() && e.name == id) {
        if (!e.Subdirectory()) return std::nullopt;
        return e.Offset();
      }
    }
    return std::nullopt;
  }

  // The data entry of the language chosen as the loader chooses without a
  // thread language: neutral, then US English (the machine's language), then
  // the first one listed.
  std::optional<std::uint32_t> LanguageData(std::uint32_t offset) {
    auto entries = Directory(offset);
    if (!entries || entries->empty()) return std::nullopt;
    const DirectoryEntry* chosen = &entries->front();
    for (std::uint32_t language : {0x0000u, 0x0409u}) {
      auto found = std::find_if(entries->begin(), entries->end(), [&](const DirectoryEntry& e) {
        return !e.Named() && e.name == language;
      });
      if (found != entries->end()) {
        chosen = &*found;
        break;
      }
    }
    if (chosen->Subdirectory()) return std::nullopt;
    return chosen->Offset();
  }

  std::optional<Bytes> Data(std::uint32_t entryOffset) {
    auto entry = image_.ReadRva(std::uint64_t{image_.ResourceRva()} + entryOffset, 16);
    if (!entry) return std::nullopt;
    std::uint32_t rva = ReadU32(entry->data());
    std::uint32_t size = ReadU32(entry->data() + 4);
    if (size < kBlockHeaderSize) return std::nullopt;
    auto header = image_.ReadRva(rva, kBlockHeaderSize);
    if (!header) return std::nullopt;
    // The block is as long as its own length word says, within the resource.
    std::size_t length = std::min<std::size_t>(ReadU16(header->data()), size);
    if (length < kBlockHeaderSize) return std::nullopt;
    return image_.ReadRva(rva, length);
  }

 private:
  Image& image_;
};

}  // namespace

std::optional<Bytes> VersionBlockOf(const ReadAt& read) {
  Image image(read);
  if (!image.Load()) return std::nullopt;
  ResourceTree tree(image);
  auto names = tree.SubdirectoryById(0, kVersionType);
  if (!names) return std::nullopt;
  auto languages = tree.SubdirectoryById(*names, kVersionName);
  if (!languages) return std::nullopt;
  auto data = tree.LanguageData(*languages);
  if (!data) return std::nullopt;
  return tree.Data(*data);
}

std::optional<Bytes> VersionBlockOfImage(std::span<const std::uint8_t> image) {
  return VersionBlockOf([image](std::uint64_t offset, std::size_t size, std::uint8_t* out) {
    if (offset > image.size() || size > image.size() - offset) return false;
    if (size) std::memcpy(out, image.data() + offset, size);
    return true;
  });
}

std::optional<Bytes> VersionBlockOfFile(const std::string& hostPath, bool* opened) {
  std::ifstream file(hostPath, std::ios::binary | std::ios::ate);
  auto end = file ? file.tellg() : std::streampos(-1);
  if (opened) *opened = end >= 0;
  if (end < 0) return std::nullopt;
  auto fileSize = static_cast<std::uint64_t>(end);
  return VersionBlockOf([&](std::uint64_t offset, std::size_t size, std::uint8_t* out) {
    if (offset > fileSize || size > fileSize - offset) return false;
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(size));
    return file.gcount() == static_cast<std::streamsize>(size);
  });
}

std::optional<VsFixedFileInfo> FixedFileInfoOfFile(const std::string& hostPath) {
  auto block = VersionBlockOfFile(hostPath);
  if (!block) return std::nullopt;
  return FixedFileInfoOf(*block);
}

}  // namespace platform::pe
