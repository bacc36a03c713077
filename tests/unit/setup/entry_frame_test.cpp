#include "toolkit/setup/entry_frame.h"

#include <gtest/gtest.h>

#include <new>

#include "support/temp_machine.h"
#include "toolkit/setup/setup_log.h"
#include "toolkit/setup/setup_status.h"

namespace setup {
namespace {

ParamList seen;
int GateCopies(ParamList& list) {
  seen = list;
  Report(kLevelDetail, u"gate ran");
  return 0;
}
int GateThrows(ParamList& list) {
  std::u16string code = list.Value(u"Code");
  Fail(std::stoi(std::string(code.begin(), code.end())));
}
int GateThrowsForeign(ParamList&) { throw std::bad_alloc(); }
int GateThrowsAnything(ParamList&) { throw 17; }

class EntryFrameTest : public ::testing::Test {
 protected:
  void SetUp() override { MessageSink = Message; }
  zentris::test::TempMachine machine;
};

TEST_F(EntryFrameTest, InstallAndUpgradeResolveThePackagePathRemoveDoesNot) {
  const char* text = "TransferDir=C:\\T\nArchiveFile=pkg.arc";
  EXPECT_EQ(RunEntryFrame(EntryPoint::kInstall, text, nullptr, 0, GateCopies), 0);
  EXPECT_EQ(seen.Value(u"ArchiveFile"), u"C:\\T\\pkg.arc");
  EXPECT_EQ(RunEntryFrame(EntryPoint::kUpgrade, text, nullptr, 0, GateCopies), 0);
  EXPECT_EQ(seen.Value(u"ArchiveFile"), u"C:\\T\\pkg.arc");
  EXPECT_EQ(RunEntryFrame(EntryPoint::kRemove, text, nullptr, 0, GateCopies), 0);
  EXPECT_EQ(seen.Value(u"ArchiveFile"), u"pkg.arc");
}

TEST_F(EntryFrameTest, NullTextIsAnEmptyList) {
  EXPECT_EQ(RunEntryFrame(EntryPoint::kRemove, nullptr, nullptr, 0, GateCopies), 0);
  EXPECT_EQ(seen.Count(), 0u);
}

TEST_F(EntryFrameTest, AnsiTextIsConvertedByTheCodePage) {
  RunEntryFrame(EntryPoint::kRemove, "Name=\x80\xe9", nullptr, 0, GateCopies);
  EXPECT_EQ(seen.Value(u"Name"), u"\u20ac\u00e9");  // Windows-1252
}

TEST_F(EntryFrameTest, StatusesComeBackAndTheLogIsClosed) {
  for (int code : {-7, -9, -12}) {
    std::string text = "Code=" + std::to_string(code) + "\nLogPath=C:\\frame.log";
    EXPECT_EQ(RunEntryFrame(EntryPoint::kInstall, text.c_str(), nullptr, 0, GateThrows), code);
    EXPECT_FALSE(LogIsOpen());
  }
}

TEST_F(EntryFrameTest, ForeignExceptionsBecomeAFailureStatus) {
  const char* text = "LogPath=C:\\frame.log";
  EXPECT_EQ(RunEntryFrame(EntryPoint::kInstall, text, nullptr, 0, GateThrowsForeign), kUnexpectedFailure);
  EXPECT_FALSE(LogIsOpen());
  EXPECT_EQ(RunEntryFrame(EntryPoint::kRemove, text, nullptr, 0, GateThrowsAnything), kUnexpectedFailure);
  EXPECT_FALSE(LogIsOpen());
}

TEST_F(EntryFrameTest, LogIsOpenWhileTheGateRuns) {
  RunEntryFrame(EntryPoint::kInstall, "LogPath=C:\\gate.log", nullptr, 0, GateCopies);
  EXPECT_NE(machine.ReadFile(machine.Host(u"C:\\gate.log")).find(" gate ran\r\n"), std::string::npos);
}

}  // namespace
}  // namespace setup
