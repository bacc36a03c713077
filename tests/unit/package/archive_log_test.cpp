#include "toolkit/package/archive_log.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/files.h"
#include "platform/registry.h"
#include "platform/test_seams.h"
#include "platform/text.h"
#include "platform/unique_handle.h"
#include "support/captured_messages.h"
#include "support/shared_dll_counts.h"
#include "support/temp_machine.h"
#include "toolkit/package/package_file.h"
#include "toolkit/registry/registry_key.h"

namespace package {
namespace {

using zentris::test::CapturedMessages;

const std::u16string kLogPath = u"C:\\Program Files\\Common Files\\KELDRIM\\quillex.arclog";
using zentris::test::SetSharedDllCount;
using zentris::test::SharedDllCount;

bool Contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class ArchiveLogTest : public ::testing::Test {
 protected:
  ArchiveLogTest() { EXPECT_TRUE(platform::CreateDirectory(u"C:\\Program Files\\Common Files\\KELDRIM")); }

  std::string LogBytes() const { return machine.ReadFile(machine.Host(kLogPath)); }
  void WriteLog(const std::string& bytes) const { machine.WriteFile(machine.Host(kLogPath), bytes); }
  void WriteFile(const std::u16string& path) const { machine.WriteFile(machine.Host(path), "x"); }
  bool Exists(const std::u16string& path) const {
    return platform::GetFileAttributes(path) != platform::kInvalidFileAttributes;
  }

  zentris::test::TempMachine machine;
};

TEST_F(ArchiveLogTest, NamedFromTheCommonFilesFolder) {
  EXPECT_EQ(ArchiveLog(u"quillex").Path(), kLogPath);
  setup::RegistryKey key(platform::HkeyLocalMachine(), u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion");
  ASSERT_EQ(key.WriteString(u"CommonFilesDir", u"D:\\Common\\"), 1);
  EXPECT_EQ(ArchiveLog(u"tavrix").Path(), u"D:\\Common\\KELDRIM\\tavrix.arclog");
  platform::UniqueKey handle;
  ASSERT_EQ(platform::RegOpenKeyEx(platform::HkeyLocalMachine(), u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0,
                                   platform::kKeyAllAccess, handle.Receive()),
            0u);
  ASSERT_EQ(platform::RegDeleteValue(handle.Get(), u"CommonFilesDir"), 0u);
  EXPECT_EQ(ArchiveLog(u"quillex").Path(), u"c:\\Program files\\Common files\\KELDRIM\\quillex.arclog");
}

TEST_F(ArchiveLogTest, AppendWritesOneCrLfLinePerFileAndKeepsEarlierRuns) {
  {
    ArchiveLog log(u"quillex");
    CapturedMessages messages;
    EXPECT_EQ(log.Append(u"NOTESFILE", u"C:\\Gateway\\nzentris.exe", 0), 1);
    EXPECT_EQ(log.Append(u"NOTESSHAREDDLL", u"C:\\Program Files\\kzlib.dll", 1), 1);
    EXPECT_EQ(log.Append(u"NOTESFILE", u"C:\\x\u00e9.txt", 2), 1);  // only bit 0 marks shared
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Opening archive log " +
                                                         platform::WideToUtf8(kLogPath)});
    // Held exclusively while the run lasts.
    OwnedFile other(kLogPath, platform::kGenericRead, platform::kFileShareRead | platform::kFileShareWrite,
                    platform::kOpenExisting);
    EXPECT_FALSE(other.IsOpen());
  }
  ArchiveLog second(u"quillex");
  EXPECT_EQ(second.Append(u"NOTESFILE", u"C:\\again", 0), 1);
  EXPECT_EQ(LogBytes(),
            "NOTESFILE - \"C:\\Gateway\\nzentris.exe\"\r\n"
            "NOTESSHAREDDLL S \"C:\\Program Files\\kzlib.dll\"\r\n"
            "NOTESFILE - \"C:\\x\xe9.txt\"\r\n"
            "NOTESFILE - \"C:\\again\"\r\n");
}

TEST_F(ArchiveLogTest, AppendFailuresAreLoggedWithTheirCause) {
  ASSERT_TRUE(platform::RemoveDirectory(u"C:\\Program Files\\Common Files\\KELDRIM"));
  ArchiveLog log(u"quillex");
  CapturedMessages messages;
  EXPECT_EQ(log.Append(u"A", u"C:\\a", 0), 0);
  EXPECT_EQ(log.Append(u"A", u"C:\\b", 0), 0);  // tried, and reported, again
  std::string path = platform::WideToUtf8(kLogPath);
  EXPECT_EQ(messages.Texts(), (std::vector<std::string>{
                                  "Opening archive log " + path, "File error processing " + path + " - 3",
                                  "Opening archive log " + path, "File error processing " + path + " - 3"}));
  ASSERT_TRUE(platform::CreateDirectory(u"C:\\Program Files\\Common Files\\KELDRIM"));
  messages.Clear();
  EXPECT_EQ(log.Append(u"A", u"C:\\\u20ac", 0), 0);  // no 8-bit form: a failed write
  EXPECT_EQ(messages.Texts().back(), "File error processing " + path + " - 13");
  EXPECT_EQ(log.Append(u"A", u"C:\\ok", 0), 1);
  EXPECT_EQ(LogBytes(), "A - \"C:\\ok\"\r\n");
}

TEST_F(ArchiveLogTest, ReplayOfOneSectionRemovesItsFilesAndKeepsTheRest) {
  for (auto path : {u"C:\\a.txt", u"C:\\b.txt", u"C:\\dir\\c.txt", u"C:\\Program Files\\s.dll"})
    WriteFile(path);
  ASSERT_TRUE(platform::CreateDirectory(u"C:\\emptydir"));
  SetSharedDllCount(u"C:\\Program Files\\s.dll", 3);
  WriteLog(
      "NOTESFILE - \"C:\\a.txt\"\r\n"
      "NOTESSHAREDDLL S \"C:\\Program Files\\s.dll\"\r\n"
      "NOTESFILE - \"C:\\b.txt\"\r\n"
      "NOTESSHAREDDLL S \"C:\\Program Files\\s.dll\"\r\n"
      "NOTESKEYFILES - \"C:\\dir\\c.txt\"\r\n"
      "NOTESSHAREDDLL - C:\\Program Files\\four words\r\n"
      "NOTESSHAREDDLL xSx \"C:\\emptydir\"\r\n"
      "NOTESSHAREDDLL - \"C:\\emptydir\"\n");
  CapturedMessages messages;
  EXPECT_EQ(ArchiveLog(u"quillex").Replay(u"NOTESSHAREDDLL"), 1);
  EXPECT_EQ(LogBytes(),
            "NOTESFILE - \"C:\\a.txt\"\r\n"
            "NOTESFILE - \"C:\\b.txt\"\r\n"
            "NOTESKEYFILES - \"C:\\dir\\c.txt\"\r\n"
            "NOTESSHAREDDLL - C:\\Program Files\\four words\r\n");
  EXPECT_EQ(SharedDllCount(u"C:\\Program Files\\s.dll"), 2u);  // once per distinct path
  EXPECT_EQ(SharedDllCount(u"C:\\emptydir"), std::nullopt);    // shared: counted, never removed
  EXPECT_TRUE(Exists(u"C:\\Program Files\\s.dll"));
  EXPECT_FALSE(Exists(u"C:\\emptydir"));  // the non-shared line removed the empty directory
  EXPECT_TRUE(Exists(u"C:\\a.txt"));
  auto texts = messages.Texts();
  EXPECT_TRUE(Contains(texts, "Processing " + platform::WideToUtf8(kLogPath) +
                                  " for files for NOTESSHAREDDLL"));
  EXPECT_TRUE(Contains(texts, "DecrementReferenceCount(C:\\Program Files\\s.dll)=2"));
  EXPECT_TRUE(Contains(texts, "DecrementReferenceCount(C:\\emptydir)=-1"));
  EXPECT_FALSE(Exists(kLogPath + u".new"));
}

TEST_F(ArchiveLogTest, ReplayOfAllLeavesOnlyMalformedLines) {
  WriteFile(u"C:\\a.txt");
  WriteFile(u"C:\\readonly.txt");
  ASSERT_TRUE(platform::SetFileAttributes(u"C:\\readonly.txt", platform::kFileAttributeReadonly));
  WriteLog(
      "A - \"C:\\a.txt\"\r\n"
      "\r\n"
      "B - \"C:\\a.txt\"\r\n"
      "C - \"C:\\gone.txt\"\r\n"
      "only two\r\n"
      "D - \"C:\\readonly.txt\"\r\n"
      "E - \"\"\r\n"
      "F - \"C:\\x\" extra");
  CapturedMessages messages;
  EXPECT_EQ(ArchiveLog(u"quillex").Replay(std::nullopt), 1);
  EXPECT_EQ(LogBytes(), "\r\nonly two\r\nF - \"C:\\x\" extra\r\n");
  EXPECT_FALSE(Exists(u"C:\\a.txt"));
  EXPECT_TRUE(Exists(u"C:\\readonly.txt"));
  auto texts = messages.Texts();
  EXPECT_TRUE(Contains(texts, "Processing " + platform::WideToUtf8(kLogPath) + " for files for all"));
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "FileSystem : Deleted file 'C:\\a.txt'"), 1);
  EXPECT_TRUE(Contains(texts, "FileSystem : Unable to delete file 'C:\\readonly.txt' - 5"));
  // The last section out leaves an empty log in place.
  WriteLog("A - \"C:\\gone.txt\"\r\n");
  EXPECT_EQ(ArchiveLog(u"quillex").Replay(u"A"), 1);
  EXPECT_TRUE(Exists(kLogPath));
  EXPECT_EQ(LogBytes(), "");
}

TEST_F(ArchiveLogTest, ReplayFailuresKeepTheLogAndTheCounts) {
  std::string path = platform::WideToUtf8(kLogPath);
  {  // no log
    CapturedMessages messages;
    EXPECT_EQ(ArchiveLog(u"quillex").Replay(u"A"), 0);
    EXPECT_EQ(messages.Texts().back(), "File error processing " + path + " - 2");
    EXPECT_TRUE(Exists(kLogPath + u".new"));
  }
  const std::string content = "A S \"C:\\s.dll\"\r\nB - \"C:\\b.txt\"\r\n";
  WriteFile(u"C:\\b.txt");
  SetSharedDllCount(u"C:\\s.dll", 4);
  WriteLog(content);
  {  // held by another program
    OwnedFile holder(kLogPath, platform::kGenericRead, 0, platform::kOpenExisting);
    ASSERT_TRUE(holder.IsOpen());
    CapturedMessages messages;
    EXPECT_EQ(ArchiveLog(u"quillex").Replay(std::nullopt), 0);
    EXPECT_EQ(messages.Texts().back(), "File error processing " + path + " - 11");
  }
  {  // the rewrite cannot take the log's place
    platform::ScopedFileFault fault(
        [](std::u16string_view operation, std::u16string_view) -> std::optional<platform::Status> {
          if (operation == u"MoveFile") return platform::kAccessDenied;
          return std::nullopt;
        });
    CapturedMessages messages;
    EXPECT_EQ(ArchiveLog(u"quillex").Replay(std::nullopt), 0);
    EXPECT_EQ(messages.Texts().back(), "File error processing " + path + " - 5");
  }
  EXPECT_EQ(LogBytes(), content);
  EXPECT_EQ(SharedDllCount(u"C:\\s.dll"), 4u);
  EXPECT_FALSE(Exists(u"C:\\b.txt"));  // removed before the rename failed; a later replay finds nothing
  EXPECT_EQ(ArchiveLog(u"quillex").Replay(std::nullopt), 1);
  EXPECT_EQ(SharedDllCount(u"C:\\s.dll"), 3u);
  EXPECT_EQ(LogBytes(), "");
}

}  // namespace
}  // namespace package
