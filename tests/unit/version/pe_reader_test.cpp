// The PE version reader on images made by the test PE builder: whole,
// cut, and with header fields spoilt one at a time.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "pefile_oracle.h"
#include "platform/pe_version.h"
#include "support/pe_builder.h"
#include "support/temp_machine.h"

namespace zentris::test {
namespace {

using platform::pe::Bytes;

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::optional<Bytes> BlockOf(const std::string& image) {
  return platform::pe::VersionBlockOfImage(ToBytes(image));
}

std::string WriteTemp(const TempDirectory& dir, const std::string& name, const std::string& bytes) {
  std::string path = dir.Path() + "/" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// Where the builder puts things: headers in the first 0x200 bytes, the
// resource section after them, the version block 0x58 bytes into it.
constexpr std::size_t kPeHeader = 0x40;
constexpr std::size_t kOptionalHeader = kPeHeader + 24;
constexpr std::size_t kResourceSection = 0x200;
constexpr std::size_t kBlockStart = kResourceSection + 0x58;

void Put32(std::string& image, std::size_t at, std::uint32_t value) {
  std::memcpy(&image[at], &value, 4);
}

TEST(PeVersionReader, BuiltImagesAgreeWithPefile) {
  TempDirectory dir;
  struct Case {
    PeVersion version;
    const char16_t* text;
  };
  PeVersion plus = PeWithVersion(10, 0, 19041, 1);
  plus.pe32Plus = true;
  plus.productVersion = {3, 1, 4, 1};
  const Case cases[] = {{PeWithVersion(2, 50, 0, 17), u"2.50.0.17"},
                        {plus, u"10.0.19041.1"},
                        {PeWithVersion(65535, 65535, 65535, 65535), u"65535.65535.65535.65535"}};
  std::vector<std::string> paths;
  for (const auto& c : cases) {
    paths.push_back(WriteTemp(dir, std::to_string(paths.size()) + ".dll", BuildVersionedPe(c.version)));
  }
  auto expected = PefileVersions(paths);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(OurVersionLine(paths[i]), expected[paths[i]]);
    auto info = platform::pe::FixedFileInfoOfFile(paths[i]);
    ASSERT_TRUE(info);
    EXPECT_EQ(platform::pe::FileVersionText(*info), cases[i].text);
    EXPECT_EQ(info->signature, platform::kFixedFileInfoSignature);
    const auto& p = cases[i].version.productVersion;
    EXPECT_EQ(info->productVersionMS, std::uint32_t{p[0]} << 16 | p[1]);
    EXPECT_EQ(info->productVersionLS, std::uint32_t{p[2]} << 16 | p[3]);
  }
}

TEST(PeVersionReader, ImagesWithoutAVersionGiveNone) {
  PeVersion empty = PeWithVersion(1, 0, 0, 0);
  empty.withResource = false;
  std::string noResourceSection = BuildVersionedPe(PeWithVersion(1, 0, 0, 0));
  Put32(noResourceSection, kOptionalHeader + 96 + 16, 0);  // resource directory RVA
  for (const std::string& image :
       {BuildVersionedPe(empty), noResourceSection, std::string(), std::string("MZ"),
        std::string("plain text, not a program\r\n"), std::string(4096, '\0'),
        std::string(4096, '\xff')}) {
    EXPECT_FALSE(BlockOf(image)) << image.size();
  }
  EXPECT_FALSE(platform::pe::VersionBlockOfFile("/nonexistent/file.dll"));
}

// Every cut of a whole image, read from memory and from a file: the version
// is there exactly when the cut keeps the whole block.
TEST(PeVersionReader, CutImagesReadUpToTheBlockEnd) {
  TempDirectory dir;
  for (bool plus : {false, true}) {
    PeVersion version = PeWithVersion(4, 3, 2, 1);
    version.pe32Plus = plus;
    std::string image = BuildVersionedPe(version);
    auto whole = BlockOf(image);
    ASSERT_TRUE(whole);
    std::size_t blockEnd = kBlockStart + whole->size();
    for (std::size_t cut = 0; cut <= image.size(); ++cut) {
      std::string part = image.substr(0, cut);
      auto block = BlockOf(part);
      EXPECT_EQ(block.has_value(), cut >= blockEnd) << "cut at " << cut;
      if (block) {
        EXPECT_EQ(*block, *whole);
      }
      auto fromFile = platform::pe::VersionBlockOfFile(WriteTemp(dir, "cut.dll", part));
      EXPECT_EQ(fromFile, block) << "cut at " << cut;
    }
  }
}

TEST(PeVersionReader, SpoiltHeadersAndDirectoriesGiveNoneWithoutHanging) {
  struct Case {
    const char* what;
    std::size_t at;
    std::uint32_t value;
  };
  const std::size_t dataEntry = kResourceSection + 0x48;
  const Case cases[] = {
      {"PE header offset past the end", 0x3C, 0x7FFFFFF0},
      {"PE signature", kPeHeader, 0x00004551},
      {"optional header magic", kOptionalHeader, 0x0107},
      {"two data directories only", kOptionalHeader + 92, 2},
      {"optional header too short for the resource entry", kPeHeader + 20, 0x0000005C},
      {"65535 sections in a short file", kPeHeader + 4, 0xFFFF0000},
      {"resource RVA outside every section", kOptionalHeader + 96 + 16, 0x50000},
      {"65535 named and 65535 id entries in the root", kResourceSection + 12, 0xFFFFFFFF},
      {"type entry is data, not a directory", kResourceSection + 20, 0x18},
      {"name directory is the root again", kResourceSection + 0x18 + 20, 0x80000000},
      {"language entry is a directory", kResourceSection + 0x30 + 20, 0x80000000},
      {"data RVA outside the image", dataEntry, 0xFFFFFFF0},
      {"data size below a block header", dataEntry + 4, 5},
      {"block length word below a header", kBlockStart, 0x00010004},
      {"section raw data beyond the file", kOptionalHeader + 224 + 20, 0x10000},
  };
  for (const auto& c : cases) {
    std::string image = BuildVersionedPe(PeWithVersion(1, 2, 3, 4));
    ASSERT_TRUE(BlockOf(image));
    Put32(image, c.at, c.value);
    EXPECT_FALSE(BlockOf(image)) << c.what;
  }
}

TEST(PeVersionReader, BlockIsCutToTheResourceSize) {
  std::string image = BuildVersionedPe(PeWithVersion(1, 2, 3, 4));
  std::size_t stored = BlockOf(image)->size();
  Put32(image, kResourceSection + 0x48 + 4, 0xFFFFFFFF);  // a huge data size: the length word rules
  EXPECT_EQ(BlockOf(image)->size(), stored);
  Put32(image, kResourceSection + 0x48 + 4, 100);  // a short one: the block is cut to it
  auto cut = BlockOf(image);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->size(), 100u);
  EXPECT_TRUE(platform::pe::FixedFileInfoOf(*cut));
  EXPECT_FALSE(platform::pe::FindBlockValue(*cut, u"\\VarFileInfo\\Translation"));
}

}  // namespace
}  // namespace zentris::test
