#include "toolkit/files/mapping_database.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/text.h"
#include "support/captured_messages.h"
#include "support/temp_machine.h"

namespace files {
namespace {

using zentris::test::CapturedMessages;
using zentris::test::TempMachine;
using Texts = std::vector<std::string>;

class MappingDatabase : public ::testing::Test {
 protected:
  void Write(const std::u16string& path, const std::string& bytes) {
    TempMachine::WriteFile(machine_.Host(path), bytes);
  }
  std::string Read(const std::u16string& path) { return TempMachine::ReadFile(machine_.Host(path)); }
  void OldDatabase(const std::u16string& base) {
    Write(base + u".CDX", "cdx");
    Write(base + u".FPT", "fpt");
    Write(base + u".DBF", "dbf");
  }

  TempMachine machine_;
  CapturedMessages messages_;
};

TEST_F(MappingDatabase, CopiesTheThreeFilesIntoTheNewDirectory) {
  OldDatabase(u"C:\\Gateway\\Mapping\\ab_no");
  platform::CreateDirectory(u"C:\\New");
  EXPECT_EQ(MigrateMappingDatabase(u"C:\\Gateway\\Mapping\\ab_no", u"C:\\New"), u"\\ab_no");
  EXPECT_EQ(Read(u"C:\\New\\ab_no.CDX"), "cdx");
  EXPECT_EQ(Read(u"C:\\New\\ab_no.FPT"), "fpt");
  EXPECT_EQ(Read(u"C:\\New\\ab_no.DBF"), "dbf");
  EXPECT_EQ(Read(u"C:\\Gateway\\Mapping\\ab_no.DBF"), "dbf");  // the old files stay
  EXPECT_EQ(messages_.Texts(), (Texts{
                                   "Processing registry entry found for Mapping Db, File Base = C:\\Gateway\\Mapping\\ab_no",
                                   "Copying mapping files from registry-directory to new directory",
                                   "Completed processing registry entry",
                               }));
  for (const auto& m : messages_.All()) EXPECT_EQ(m.level, 5);
}

TEST_F(MappingDatabase, SameDirectoryIsNotUsed) {
  OldDatabase(u"C:\\Map\\ab_no");
  EXPECT_EQ(MigrateMappingDatabase(u"C:\\Map\\ab_no", u"C:\\Map"), u"\\ab_no");
  EXPECT_EQ(messages_.Texts(), (Texts{
                                   "Processing registry entry found for Mapping Db, File Base = C:\\Map\\ab_no",
                                   "Mapping Directory registry entry <C:\\Map> NOT used",
                                   "Completed processing registry entry",
                               }));
}

TEST_F(MappingDatabase, SameDirectoryInAnotherSpellingIsTriedAndFailsWith80) {
  OldDatabase(u"C:\\Map\\ab_no");
  for (std::u16string spelled : {u"c:\\MAP", u"C:\\Map\\"}) {
    messages_.Clear();
    std::u16string target = spelled == u"C:\\Map\\" ? u"C:\\Map\\\\ab_no" : u"c:\\MAP\\ab_no";
    EXPECT_EQ(MigrateMappingDatabase(u"C:\\Map\\ab_no", spelled), u"\\ab_no");
    std::string t = platform::WideToUtf8(target);
    EXPECT_EQ(messages_.Texts(), (Texts{
                                     "Processing registry entry found for Mapping Db, File Base = C:\\Map\\ab_no",
                                     "Copying mapping files from registry-directory to new directory",
                                     "Copy File <C:\\Map\\ab_no.CDX> to <" + t + ".CDX> failed, GetLastError = 80",
                                     "Copy File <C:\\Map\\ab_no.FPT> to <" + t + ".FPT> failed, GetLastError = 80",
                                     "Copy File <C:\\Map\\ab_no.DBF> to <" + t + ".DBF> failed, GetLastError = 80",
                                     "Completed processing registry entry",
                                 }));
  }
  EXPECT_EQ(Read(u"C:\\Map\\ab_no.DBF"), "dbf");
}

TEST_F(MappingDatabase, MissingOldDirectoryIsNotUsed) {
  EXPECT_EQ(MigrateMappingDatabase(u"D:\\Old\\map", u"C:\\New"), u"\\map");
  EXPECT_EQ(messages_.Texts()[1], "Mapping Directory registry entry <D:\\Old> NOT used");
  EXPECT_EQ(platform::GetFileAttributes(u"C:\\New\\map.DBF"), platform::kInvalidFileAttributes);
}

TEST_F(MappingDatabase, MissingFileAndExistingTargetAreOnlyLogged) {
  Write(u"C:\\Old\\ab.CDX", "new cdx");
  Write(u"C:\\Old\\ab.DBF", "dbf");
  Write(u"C:\\New\\ab.CDX", "kept");
  EXPECT_EQ(MigrateMappingDatabase(u"C:\\Old\\ab", u"C:\\New"), u"\\ab");
  EXPECT_EQ(messages_.Texts(), (Texts{
                                   "Processing registry entry found for Mapping Db, File Base = C:\\Old\\ab",
                                   "Copying mapping files from registry-directory to new directory",
                                   "Copy File <C:\\Old\\ab.CDX> to <C:\\New\\ab.CDX> failed, GetLastError = 80",
                                   "Copy File <C:\\Old\\ab.FPT> to <C:\\New\\ab.FPT> failed, GetLastError = 2",
                                   "Completed processing registry entry",
                               }));
  EXPECT_EQ(Read(u"C:\\New\\ab.CDX"), "kept");
  EXPECT_EQ(Read(u"C:\\New\\ab.DBF"), "dbf");
}

TEST_F(MappingDatabase, BaseWithoutBackslash) {
  EXPECT_EQ(MigrateMappingDatabase(u"ab_no", u"C:\\New"), u"ab_no");
  EXPECT_EQ(messages_.Texts()[1], "Mapping Directory registry entry <> NOT used");
}

}  // namespace
}  // namespace files
