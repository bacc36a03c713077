#include "toolkit/package/archive.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_machine.h"

namespace package {
namespace {

template <typename Store>
std::string Stored(Store store) {
  MemorySink sink;
  Archive archive(sink);
  store(archive);
  archive.Flush();
  return sink.Bytes();
}

std::string WideChars(std::u16string_view text) {
  std::string bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

ArchiveException::Cause ReadFailure(const std::string& bytes) {
  MemorySource source(bytes);
  Archive archive(source);
  try {
    archive.ReadString();
  } catch (const ArchiveException& e) {
    return e.cause;
  }
  return ArchiveException::kNone;
}

TEST(ArchiveIntegers, LittleEndianWithoutPadding) {
  std::string bytes = Stored([](Archive& a) {
    a.WriteU16(0x1234);
    a.WriteU32(0x89ABCDEF);
    a.WriteI32(-2);
  });
  EXPECT_EQ(bytes, std::string("\x34\x12\xEF\xCD\xAB\x89\xFE\xFF\xFF\xFF", 10));
  MemorySource source(bytes);
  Archive archive(source);
  EXPECT_EQ(archive.ReadU16(), 0x1234);
  EXPECT_EQ(archive.ReadU32(), 0x89ABCDEFu);
  EXPECT_EQ(archive.ReadI32(), -2);
  try {
    archive.ReadU16();
    FAIL() << "read past the end";
  } catch (const ArchiveException& e) {
    EXPECT_EQ(e.cause, ArchiveException::kEndOfFile);
  }
}

TEST(ArchiveCount, ShortAndLongForms) {
  struct Case {
    std::uint32_t count;
    std::string bytes;
  };
  const Case cases[] = {
      {0, std::string("\x00\x00", 2)},
      {65534, "\xFE\xFF"},
      {65535, std::string("\xFF\xFF\xFF\xFF\x00\x00", 6)},
      {0x12345678, "\xFF\xFF\x78\x56\x34\x12"},
  };
  for (const Case& c : cases) {
    std::string bytes = Stored([&](Archive& a) { a.WriteCount(c.count); });
    EXPECT_EQ(bytes, c.bytes) << c.count;
    MemorySource source(bytes);
    Archive archive(source);
    EXPECT_EQ(archive.ReadCount(), c.count);
  }
}

TEST(ArchiveString, WideFormLengthPrefixes) {
  struct Case {
    std::size_t length;
    std::string prefix;  // after the marker FF FE FF
  };
  const Case cases[] = {
      {0, std::string("\x00", 1)},
      {9, "\x09"},
      {254, "\xFE"},
      {255, std::string("\xFF\xFF\x00", 3)},
      {0xFFFD, "\xFF\xFD\xFF"},
      {0xFFFE, std::string("\xFF\xFF\xFF\xFE\xFF\x00\x00", 7)},
  };
  for (const Case& c : cases) {
    std::u16string text(c.length, u'\x20AC');
    std::string bytes = Stored([&](Archive& a) { a.WriteString(text); });
    EXPECT_EQ(bytes, "\xFF\xFE\xFF" + c.prefix + WideChars(text)) << c.length;
    MemorySource source(bytes);
    Archive archive(source);
    EXPECT_EQ(archive.ReadString(), text) << c.length;
    EXPECT_EQ(archive.Remaining(), 0u);
  }
}

TEST(ArchiveString, SectionNameExample) {
  EXPECT_EQ(Stored([](Archive& a) { a.WriteString(u"NOTESFILE"); }),
            "\xFF\xFE\xFF\x09" + WideChars(u"NOTESFILE"));
}

TEST(ArchiveString, EightBitFormReadsThroughTheAnsiCodePage) {
  zentris::test::TempMachine machine;  // code page 1252
  const struct {
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"\x09NOTESFILE", u"NOTESFILE"},
      {std::string("\x00", 1), u""},
      {"\x03\xE9\x80x", u"\u00e9\u20acx"},
      {std::string("\xFF\x00\x01", 3) + std::string(256, 'a'), std::u16string(256, u'a')},
      {std::string("\xFF\xFF\xFF\x03\x00\x00\x00", 7) + "abc", u"abc"},
  };
  for (const auto& c : cases) {
    MemorySource source(c.bytes);
    Archive archive(source);
    EXPECT_EQ(archive.ReadString(), c.text);
  }
}

TEST(ArchiveString, MalformedStringsFailWithoutAllocating) {
  // A second wide marker is a format error.
  EXPECT_EQ(ReadFailure("\xFF\xFE\xFF\xFF\xFE\xFF\x01" + WideChars(u"x")), ArchiveException::kBadFormat);
  // Lengths beyond what remains end the read at once: 2 billion characters
  // would otherwise be allocated before the short read is noticed.
  EXPECT_EQ(ReadFailure("\xFF\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F" + WideChars(u"ab")),
            ArchiveException::kEndOfFile);
  EXPECT_EQ(ReadFailure("\xFF\xFF\xFF\xFF\xFF\xFF\xFF"), ArchiveException::kEndOfFile);
  EXPECT_EQ(ReadFailure("\xFF\xFE\xFF\x02" + WideChars(u"a")), ArchiveException::kEndOfFile);
  // Every cut of a well-formed string fails with the end-of-file error.
  std::string whole = Stored([](Archive& a) { a.WriteString(std::u16string(300, u'q')); });
  for (std::size_t cut = 0; cut < whole.size(); ++cut)
    EXPECT_EQ(ReadFailure(whole.substr(0, cut)), ArchiveException::kEndOfFile) << cut;
  EXPECT_EQ(ReadFailure(whole), ArchiveException::kNone);
}

TEST(ArchiveBytes, BlocksLargerThanTheBufferPassStraightThrough) {
  std::string block(10000, '\0');
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7);
  std::string bytes = Stored([&](Archive& a) {
    a.WriteU8(1);
    a.Write(block.data(), block.size());
    a.WriteU8(2);
  });
  ASSERT_EQ(bytes.size(), block.size() + 2);
  MemorySource source(bytes);
  Archive archive(source, 16);
  EXPECT_EQ(archive.ReadU8(), 1);
  std::string back(block.size(), '\0');
  EXPECT_EQ(archive.Read(back.data(), back.size()), back.size());
  EXPECT_EQ(back, block);
  EXPECT_EQ(archive.ReadU8(), 2);
  EXPECT_EQ(archive.Read(back.data(), 1), 0u);
}

}  // namespace
}  // namespace package
