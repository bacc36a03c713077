// Queries into a VS_VERSIONINFO block, whole, spoilt, and cut by copying.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/pe_version.h"
#include "support/pe_builder.h"

namespace zentris::test {
namespace {

using platform::pe::Bytes;
using platform::pe::FindBlockValue;

Bytes BuiltBlock() {
  std::string image = BuildVersionedPe(PeWithVersion(1, 2, 3, 4));
  return *platform::pe::VersionBlockOfImage(Bytes(image.begin(), image.end()));
}

// The builder's block: the root's fixed information at 40..92, then
// StringFileInfo at 92 with its table at 128, then VarFileInfo.
constexpr std::size_t kStringFileInfo = 92;
constexpr std::size_t kStringTable = 128;

std::u16string TextAt(const Bytes& block, const platform::pe::BlockValue& value) {
  std::u16string text(value.size / 2, u'\0');
  std::memcpy(text.data(), block.data() + value.offset, value.size);
  return text;
}

TEST(VersionBlock, SubBlocksAreFoundByKeyInAnyCase) {
  Bytes block = BuiltBlock();
  auto root = FindBlockValue(block, u"\\");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->offset, 40u);
  EXPECT_EQ(root->size, 52u);
  EXPECT_FALSE(root->text);
  EXPECT_EQ(FindBlockValue(block, u"")->offset, 40u);

  for (const char16_t* path : {u"\\StringFileInfo\\040904b0\\FileVersion",
                               u"\\STRINGFILEINFO\\040904B0\\fileversion",
                               u"StringFileInfo\\040904b0\\FileVersion\\"}) {
    auto value = FindBlockValue(block, path);
    ASSERT_TRUE(value) << std::string(path, path + std::char_traits<char16_t>::length(path));
    EXPECT_TRUE(value->text);
    EXPECT_EQ(TextAt(block, *value), std::u16string(u"1.2.3.4\0", 8));
  }
  auto translation = FindBlockValue(block, u"\\VarFileInfo\\Translation");
  ASSERT_TRUE(translation);
  EXPECT_EQ(translation->size, 4u);
  EXPECT_EQ(Bytes(block.begin() + translation->offset, block.begin() + translation->offset + 4),
            (Bytes{0x09, 0x04, 0xb0, 0x04}));

  for (const char16_t* missing : {u"\\StringFileInfo", u"\\Nope", u"\\VS_VERSION_INFO",
                                  u"\\StringFileInfo\\040904b0\\FileVersion\\Deeper",
                                  u"\\StringFileInfo\\040904b0\\File"}) {
    EXPECT_FALSE(FindBlockValue(block, missing));
  }
}

TEST(VersionBlock, SpoiltNodesAreNotFollowed) {
  struct Case {
    const char* what;
    std::size_t at;
    std::uint16_t value;
    bool rootFound;
  };
  const Case cases[] = {
      {"child longer than its parent", kStringFileInfo, 0xFFFF, true},
      {"child of length 0", kStringFileInfo, 0, true},
      {"grandchild of length 5", kStringTable, 5, true},
      {"root value longer than the root", 2, 0xFFF0, false},
      {"root length below its key", 0, 20, false},
  };
  for (const auto& c : cases) {
    Bytes block = BuiltBlock();
    block[c.at] = static_cast<std::uint8_t>(c.value);
    block[c.at + 1] = static_cast<std::uint8_t>(c.value >> 8);
    EXPECT_EQ(FindBlockValue(block, u"\\").has_value(), c.rootFound) << c.what;
    EXPECT_FALSE(FindBlockValue(block, u"\\StringFileInfo\\040904b0\\FileVersion")) << c.what;
  }
  EXPECT_FALSE(FindBlockValue(Bytes{}, u"\\"));
  EXPECT_FALSE(FindBlockValue(Bytes{6, 0, 0, 0, 0}, u"\\"));
}

// A copy into a buffer of each size: the copy's own length word keeps every
// query inside the buffer (the buffer is exactly that size, so a sanitizer
// sees any read past it).
TEST(VersionBlock, CopiesCutToTheBufferStayInside) {
  Bytes block = BuiltBlock();
  for (std::size_t capacity = 0; capacity <= block.size() + 8; ++capacity) {
    std::vector<std::uint8_t> buffer(capacity);
    std::size_t copied = platform::pe::CopyVersionBlock(block, buffer.data(), capacity);
    if (capacity < 6) {
      EXPECT_EQ(copied, 0u);
      continue;
    }
    EXPECT_EQ(copied, std::min(capacity, block.size()));
    std::span<const std::uint8_t> copy(buffer.data(), platform::pe::BlockLength(buffer.data()));
    EXPECT_EQ(FindBlockValue(copy, u"\\").has_value(), capacity >= 92) << capacity;
    EXPECT_EQ(FindBlockValue(copy, u"\\VarFileInfo\\Translation").has_value(),
              capacity >= block.size())
        << capacity;
  }
}

TEST(VersionBlock, FixedFileInfoNeedsAWholeBinaryRootValue) {
  Bytes block = BuiltBlock();
  auto info = platform::pe::FixedFileInfoOf(block);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->fileVersionMS, 0x00010002u);
  EXPECT_EQ(info->fileVersionLS, 0x00030004u);
  EXPECT_EQ(info->fileType, 2u);
  Bytes shortValue = block;
  shortValue[2] = 48;  // a value length below the 52 bytes of the structure
  EXPECT_FALSE(platform::pe::FixedFileInfoOf(shortValue));
  Bytes textRoot = block;
  textRoot[4] = 1;
  EXPECT_FALSE(platform::pe::FixedFileInfoOf(textRoot));
}

TEST(VersionBlock, FileVersionTextIsFourPlainNumbers) {
  struct Case {
    std::uint32_t ms, ls;
    const char16_t* text;
  };
  const Case cases[] = {{0x00020032, 0x00000011, u"2.50.0.17"},
                        {0xFFFFFFFF, 0xFFFFFFFF, u"65535.65535.65535.65535"},
                        {0, 0, u"0.0.0.0"},
                        {0x00070000, 0x000A0100, u"7.0.10.256"}};
  for (const auto& c : cases) {
    platform::VsFixedFileInfo info{};
    info.fileVersionMS = c.ms;
    info.fileVersionLS = c.ls;
    info.productVersionMS = 0x00630063;  // never part of the text
    EXPECT_EQ(platform::pe::FileVersionText(info), c.text);
  }
}

}  // namespace
}  // namespace zentris::test
