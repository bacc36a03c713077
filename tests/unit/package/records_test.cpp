#include <gtest/gtest.h>

#include <string>

#include "support/temp_machine.h"
#include "toolkit/package/archive.h"
#include "toolkit/package/copy_data.h"
#include "toolkit/package/copy_list.h"
#include "toolkit/package/file_info.h"
#include "toolkit/package/stored_reader.h"
#include "toolkit/package/zip_file.h"

namespace package {
namespace {

std::string Store(CObject& object) {
  MemorySink sink;
  Archive archive(sink);
  object.Serialize(archive);
  archive.Flush();
  return sink.Bytes();
}

void Load(CObject& object, const std::string& bytes) {
  MemorySource source(bytes);
  Archive archive(source);
  object.Serialize(archive);
  EXPECT_EQ(archive.Remaining(), 0u);
}

std::string Wide(std::u16string_view text) {
  std::string bytes = "\xFF\xFE\xFF";
  bytes.push_back(static_cast<char>(text.size()));
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

std::string U32(std::uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
          static_cast<char>(v >> 24)};
}

CFileInfo SampleInfo() {
  CFileInfo info;
  info.section = u"NOTESSHAREDDLL";
  info.version = u"2.50.0.17";
  info.checkVersion = 1;
  info.extra1 = u"e1";
  info.fileName = u"kzlib.dll";
  info.extra2 = u"e2";
  info.extra3 = u"e3";
  info.extra4 = u"e4";
  info.kind = 7;
  info.size = 123456;
  info.extraValue = -9;
  info.overwriteMode = 2;
  info.shared = 1;
  return info;
}

TEST(CFileInfo, DefaultsAndStreamOrder) {
  CFileInfo defaults;
  EXPECT_EQ(defaults.overwriteMode, 3);
  EXPECT_EQ(defaults.checkVersion | defaults.kind | defaults.size | defaults.shared, 0);

  CFileInfo info = SampleInfo();
  std::string expected = Wide(u"NOTESSHAREDDLL") + Wide(u"2.50.0.17") + Wide(u"e1") +
                         Wide(u"kzlib.dll") + Wide(u"e2") + Wide(u"e3") + Wide(u"e4") + U32(7) +
                         U32(123456) + U32(static_cast<std::uint32_t>(-9)) + U32(1) + U32(2) +
                         U32(1);
  EXPECT_EQ(Store(info), expected);
  CFileInfo back;
  Load(back, expected);
  EXPECT_EQ(back, info);
}

TEST(CZIPFile, DataLengthFormsAndRoundTrip) {
  for (std::size_t size : {0u, 65534u, 65535u, 70000u}) {
    CZIPFile member;
    member.data.resize(size);
    for (std::size_t i = 0; i < size; ++i) member.data[i] = static_cast<std::uint8_t>(i * 31);
    member.info = SampleInfo();
    member.copied.path = u"C:\\not\\stored";
    std::string bytes = Store(member);
    std::size_t prefix = size < 65535 ? 2 : 6;
    EXPECT_EQ(bytes.size(), prefix + size + Store(member.info).size()) << size;
    if (size >= 65535) {
      EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFF");
    }
    CZIPFile back;
    Load(back, bytes);
    EXPECT_EQ(back.data, member.data);
    EXPECT_EQ(back.info, member.info);
    EXPECT_EQ(back.copied.path, u"");
  }
}

TEST(CZIPFile, ReadingAMemberReplacesEveryField) {
  CZIPFile first;
  first.data = {1, 2, 3};
  first.info = SampleInfo();
  CZIPFile second;  // defaults, no data
  std::string bytes = Store(first) + Store(second);
  MemorySource source(bytes);
  Archive archive(source);
  CZIPFile member;
  member.Reset();
  member.Serialize(archive);
  EXPECT_EQ(member.info, first.info);
  member.Reset();
  member.Serialize(archive);
  EXPECT_TRUE(member.data.empty());
  EXPECT_EQ(member.info, CFileInfo());
}

// A source that reads only in order, as a pipe would.
class InOrderSource : public ByteSource {
 public:
  explicit InOrderSource(std::string_view bytes) : bytes_(bytes) {}
  std::size_t Read(void* buffer, std::size_t size) override { return bytes_.Read(buffer, size); }
  std::uint64_t Remaining() override { return bytes_.Remaining(); }

 private:
  MemorySource bytes_;
};

TEST(CZIPFile, LargeDataStaysInASourceThatReadsAtOffsets) {
  CZIPFile large;
  large.data.resize(CZIPFile::kLargestHeld + 70001);
  for (std::size_t i = 0; i < large.data.size(); ++i) large.data[i] = static_cast<std::uint8_t>(i * 7 + i / 4093);
  large.info = SampleInfo();
  CZIPFile small;
  small.data = {4, 5, 6};
  const std::string bytes = Store(large) + Store(small);

  MemorySource source(bytes);
  Archive archive(source);
  CZIPFile member;
  member.Serialize(archive);
  EXPECT_TRUE(member.data.empty());
  EXPECT_EQ(member.StoredSize(), large.data.size());
  EXPECT_EQ(member.info, large.info);
  // Read back in pieces of an odd size, after the stream has moved on: the
  // reads leave the stream where it was.
  StoredReader stored(member);
  CZIPFile next;
  next.Serialize(archive);
  EXPECT_EQ(next.data, small.data);
  std::vector<std::uint8_t> back;
  std::uint8_t piece[4099];
  for (std::ptrdiff_t got; (got = stored.Read(piece, sizeof piece)) > 0;) back.insert(back.end(), piece, piece + got);
  EXPECT_TRUE(back == large.data);
  // Stored again from the source, byte for byte.
  EXPECT_TRUE(Store(member) == Store(large));

  // A source that reads only in order leaves the member holding its bytes.
  InOrderSource inOrder(bytes);
  Archive inOrderArchive(inOrder);
  member.Reset();
  member.Serialize(inOrderArchive);
  EXPECT_TRUE(member.data == large.data);
  EXPECT_EQ(member.InPackage().archive, nullptr);

  // Data cut short is found before it is passed over.
  MemorySource cut(std::string_view(bytes).substr(0, 6 + large.data.size() - 1));
  Archive cutArchive(cut);
  EXPECT_THROW(member.Serialize(cutArchive), ArchiveException);
}

TEST(CZIPFile, DataLongerThanTheStreamIsNotAllocated) {
  std::string bytes = "\xFF\xFF" + U32(0x7FFFFFF0) + "short";
  MemorySource source(bytes);
  Archive archive(source);
  CZIPFile member;
  try {
    member.Serialize(archive);
    FAIL() << "no end-of-file error";
  } catch (const ArchiveException& e) {
    EXPECT_EQ(e.cause, ArchiveException::kEndOfFile);
  }
  EXPECT_TRUE(member.data.empty());
}

TEST(CCopyData, SharedIsStoredAsItsLow16Bits) {
  CCopyData record;
  record.path = u"C:\\x.dll";
  record.shared = 0x12345;
  std::string bytes = Store(record);
  EXPECT_EQ(bytes, Wide(u"C:\\x.dll") + "\x45\x23");
  CCopyData back;
  Load(back, bytes);
  EXPECT_EQ(back.path, record.path);
  EXPECT_EQ(back.shared, 0x2345);
}

TEST(CCopiedDataList, RecordsKeepTheirOrderAndCount) {
  CCopiedDataList list;
  for (int i = 0; i < 3; ++i) {
    auto record = std::make_unique<CCopyData>();
    record->path = u"C:\\f" + std::u16string(1, static_cast<char16_t>(u'0' + i));
    record->shared = i;
    list.Append(std::move(record));
  }
  std::string bytes = Store(list);
  EXPECT_EQ(list.count, 3);
  EXPECT_EQ(bytes.substr(0, 2), std::string("\x03\x00", 2));
  CCopiedDataList back;
  Load(back, bytes);
  EXPECT_EQ(back.count, 3);
  ASSERT_EQ(back.Records().size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(back.Records()[i]->path, list.Records()[i]->path);
    EXPECT_EQ(back.Records()[i]->shared, i);
  }
}

TEST(RuntimeClass, FiveSerializableClassesByName) {
  for (const char* name : {"CCopyList", "CCopyData", "CCopiedDataList", "CZIPFile", "CFileInfo"}) {
    const RuntimeClass* record = FindRuntimeClass(name);
    ASSERT_NE(record, nullptr) << name;
    EXPECT_STREQ(record->className, name);
    EXPECT_EQ(record->schema, 0);
    std::unique_ptr<CObject> object = record->create();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetRuntimeClass(), record) << name;
  }
  EXPECT_EQ(FindRuntimeClass("CopySection"), nullptr);
  EXPECT_EQ(FindRuntimeClass("CObject"), nullptr);
  auto info = FindRuntimeClass("CFileInfo")->create();
  EXPECT_EQ(*static_cast<CFileInfo*>(info.get()), CFileInfo());
  // The copy list has no stored form of its own.
  CCopyList list;
  list.AddSection(u"A", u"C:\\a");
  EXPECT_EQ(Store(list), "");
  CopySection section(u"A", u"C:\\a");
  EXPECT_STREQ(section.GetRuntimeClass()->className, "CObject");
}

}  // namespace
}  // namespace package

namespace package {
namespace {

// Packages written byte by byte by fuzz/make-package-corpus (Python), not by
// these classes: the reader must agree with an independent writer.
std::vector<CZIPFile> ReadSeed(const std::string& name, std::uint16_t& format) {
  std::string bytes = zentris::test::TempMachine::ReadFile(
      std::string(ZENTRIS_SOURCE_DIR) + "/fuzz/corpus/package_reader_fuzz/" + name);
  MemorySource source(bytes);
  Archive archive(source);
  format = archive.ReadU16();
  std::vector<CZIPFile> members(archive.ReadU16());
  for (CZIPFile& member : members) member.Serialize(archive);
  EXPECT_EQ(archive.Remaining(), 0u);
  return members;
}

TEST(IndependentPackages, ReadFieldForField) {
  zentris::test::TempMachine machine;  // the 8-bit strings' code page
  std::uint16_t format = 0;
  auto members = ReadSeed("two-members.pkg", format);
  EXPECT_EQ(format, 2);
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].info.section, u"NOTESFILE");
  EXPECT_EQ(members[0].info.fileName, u"nzentris.exe");
  EXPECT_EQ(members[0].info.version, u"1.0.0.1");
  EXPECT_EQ(members[0].data.size(), 32u);
  EXPECT_EQ(members[0].info.size, 32);
  EXPECT_EQ(members[0].info.checkVersion, 1);
  EXPECT_EQ(members[0].info.overwriteMode, 3);
  EXPECT_EQ(members[1].info.shared, 1);
  EXPECT_EQ(ReadSeed("eight-bit.pkg", format)[0].info.fileName, u"pordex32.exe");
  auto other = ReadSeed("other-kind.pkg", format);
  EXPECT_EQ(other[0].info.kind, 1);
  EXPECT_EQ(other[0].info.overwriteMode, 2);
  EXPECT_EQ(ReadSeed("long-name.pkg", format)[0].info.fileName, std::u16string(300, u'n'));
  EXPECT_EQ(ReadSeed("long-data.pkg", format)[0].data.size(), 65536u);
  ReadSeed("format-3.pkg", format);
  EXPECT_EQ(format, 3);
}

}  // namespace
}  // namespace package
