#include "toolkit/package/run_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/test_seams.h"
#include "platform/text.h"
#include "support/captured_messages.h"
#include "support/shared_dll_counts.h"
#include "support/temp_machine.h"
#include "toolkit/package/archive_log.h"
#include "toolkit/package/member_batch.h"
#include "toolkit/package/shared_dlls.h"
#include "toolkit/package/temporary_file.h"
#include "toolkit/registry/registry_key.h"

namespace package {
namespace {

using Texts = std::vector<std::string>;

using zentris::test::SetSharedDllCount;
using zentris::test::SharedDllCount;

class RunRecordTest : public ::testing::Test {
 protected:
  RunRecordTest() {
    for (auto dir : {u"C:\\a", u"C:\\Program Files\\Common Files\\KELDRIM"})
      EXPECT_TRUE(platform::CreateDirectory(dir));
  }
  bool Exists(std::u16string_view path) {
    return platform::GetFileAttributes(path) != platform::kInvalidFileAttributes;
  }
  std::string RecordHost() const { return machine.Host(RunRecord::Path()); }

  zentris::test::TempMachine machine;
};

// The name of C:\a's temporary file of `number`, as the backend spells it.
std::string NameOf(std::uint32_t number) {
  std::u16string path;
  EXPECT_NE(platform::GetTempFileName(u"C:\\a", u"~zs", number, &path), 0u);
  return platform::WideToUtf8(path);
}

// A run that is killed leaves its record as it was at that moment: copied
// aside before the run's end deletes it, and put back after.
TEST_F(RunRecordTest, TheNextRunUndoesWhatAKilledRunLeftAndNothingElse) {
  // The names start at ~zsFA00 and those recorded ahead run past ~zsFFFF,
  // the file of another program, which was there before the run.
  platform::ClockOperations still = platform::ClockOverride();
  still.getTickCount = [] { return std::uint32_t{0xFA00}; };
  platform::ScopedClock clock(still);
  const std::string notOurs = machine.Host(u"C:\\a\\~zsFFFF.TMP");
  machine.WriteFile(notOurs, "not ours");
  std::filesystem::last_write_time(notOurs, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  SetSharedDllCount(u"C:\\a\\held.dll", 5);
  SetSharedDllCount(u"C:\\a\\lost.dll", 3);
  SetSharedDllCount(u"C:\\a\\changed.dll", 7);
  std::u16string leftover, installed;
  std::string record;
  {
    RunRecord run;
    TemporaryFile left(u"C:\\a", u"C:\\a\\one.txt");
    ASSERT_TRUE(left.IsCreated());
    leftover = left.Path();
    {
      TemporaryFile moved(u"C:\\a", u"C:\\a\\two.txt");
      moved.Close();
      ASSERT_TRUE(platform::MoveFileEx(moved.Path(), u"C:\\a\\two.txt", platform::kMoveFileReplaceExisting));
      moved.Release();
      installed = u"C:\\a\\two.txt";
      TemporaryFile deleted(u"C:\\a", u"C:\\a\\three.txt");
    }
    {
      ArchiveLog log(u"quillex");
      run.AddArchiveLog(log.Path());
      IncrementReferenceCount(u"C:\\a\\held.dll");
      ASSERT_EQ(log.Append(u"A", u"C:\\a\\held.dll", 1), 1);
      IncrementReferenceCount(u"C:\\a\\lost.dll");  // killed before its log line
      IncrementReferenceCount(u"C:\\a\\new.dll");
      IncrementReferenceCount(u"C:\\a\\changed.dll");
    }
    SetSharedDllCount(u"C:\\a\\changed.dll", 20);  // by someone else since
    record = machine.ReadFile(RecordHost());
  }
  auto entry = [](std::uint32_t number) { return "temp\t" + NameOf(number) + "\n"; };
  EXPECT_NE(record.find(entry(1)), std::string::npos);       // recorded ahead
  EXPECT_NE(record.find(entry(0xFFFF)), std::string::npos);  // recorded ahead: another's, and older
  EXPECT_FALSE(std::filesystem::exists(RecordHost()));  // a run that ends leaves none
  // Killed after the entry of a raise, before the raise; the entry the kill
  // cut off never named a file that was made.
  SetSharedDllCount(u"C:\\a\\never.dll", 4);
  // A name tried again while its file was there: the one release answers
  // the try, not the file.
  machine.WriteFile(machine.Host(u"C:\\a\\~zs0001.TMP"), "stored bytes");
  const std::string tried = "temp\tC:\\a\\~zs0001.TMP\n";
  machine.WriteFile(RecordHost(), record + tried + tried + "released\tC:\\a\\~zs0001.TMP\n" +
                                      "count\tC:\\a\\never.dll\t4\t5\ntemp\tC:\\a\\~zsFFFF.TMP");
  machine.WriteFile(machine.Host(leftover), "half written");  // as the kill left it

  zentris::test::CapturedMessages messages;
  { RunRecord next; }
  const std::string leftoverText = platform::WideToUtf8(leftover);
  EXPECT_EQ(messages.Texts(),
            (Texts{
                "Finishing an unfinished setup run from its record C:\\windows\\ZentrisSetup.run",
                "Kept the SharedDLLs count of C:\\a\\changed.dll: it changed after the unfinished run",
                "Removed the SharedDLLs count of C:\\a\\new.dll, made by the unfinished run",
                "Lowered the SharedDLLs count of C:\\a\\lost.dll to 3, as before the unfinished run",
                "Removed " + leftoverText + ", a temporary file of the unfinished run",
                "Kept " + NameOf(0xFFFF) + ", which is older than the unfinished run",
                "Removed C:\\a\\~zs0001.TMP, a temporary file of the unfinished run",
            }));
  EXPECT_FALSE(Exists(leftover));
  EXPECT_TRUE(Exists(installed));
  EXPECT_TRUE(Exists(u"C:\\a\\~zsFFFF.TMP"));
  EXPECT_EQ(SharedDllCount(u"C:\\a\\held.dll"), 6u);
  EXPECT_EQ(SharedDllCount(u"C:\\a\\lost.dll"), 3u);
  EXPECT_EQ(SharedDllCount(u"C:\\a\\new.dll"), std::nullopt);
  EXPECT_EQ(SharedDllCount(u"C:\\a\\changed.dll"), 20u);
  EXPECT_EQ(SharedDllCount(u"C:\\a\\never.dll"), 4u);
  EXPECT_FALSE(std::filesystem::exists(RecordHost()));

  // Done once: the run after finds nothing to finish.
  zentris::test::CapturedMessages later;
  { RunRecord after; }
  EXPECT_EQ(later.Texts(), Texts{});
}

// Two raises of one count and one log line for it: the first is held, the
// second is undone; a log line from before the run holds neither.
TEST_F(RunRecordTest, EachLogLineHoldsOneRaiseFromTheRunsStartOn) {
  std::string record;
  {
    ArchiveLog earlier(u"quillex");
    ASSERT_EQ(earlier.Append(u"A", u"C:\\a\\twice.dll", 1), 1);
    ASSERT_EQ(earlier.Append(u"A", u"C:\\a\\before.dll", 1), 1);
  }
  SetSharedDllCount(u"C:\\a\\twice.dll", 2);
  SetSharedDllCount(u"C:\\a\\before.dll", 2);
  {
    RunRecord run;
    ArchiveLog log(u"quillex");
    run.AddArchiveLog(log.Path());
    IncrementReferenceCount(u"C:\\a\\twice.dll");
    ASSERT_EQ(log.Append(u"A", u"C:\\a\\twice.dll", 1), 1);
    IncrementReferenceCount(u"C:\\a\\twice.dll");
    IncrementReferenceCount(u"C:\\a\\before.dll");
    record = machine.ReadFile(RecordHost());
  }
  machine.WriteFile(RecordHost(), record);
  { RunRecord next; }
  EXPECT_EQ(SharedDllCount(u"C:\\a\\twice.dll"), 3u);
  EXPECT_EQ(SharedDllCount(u"C:\\a\\before.dll"), 2u);
}

std::size_t LinesStartingWith(const std::string& text, const std::string& start) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
    if (text.compare(at, start.size(), start) == 0) ++count;
    if (text.find('\n', at) == std::string::npos) break;
  }
  return count;
}

// A batch's files are made within a few ticks: each name is searched for
// after the last one taken, not from the clock past every file still
// waiting, and the names are recorded ahead, many in one entry. Once no file
// waits, every name recorded is released.
TEST_F(RunRecordTest, FilesMadeWhileOthersWaitTakeTheNextNamesRecordedAhead) {
  platform::ClockOperations still = platform::ClockOverride();
  still.getTickCount = [] { return std::uint32_t{0x4000}; };
  platform::ScopedClock clock(still);
  std::size_t recordWrites = 0;
  platform::ScopedFileFault counting(
      [&](std::u16string_view operation, std::u16string_view path) -> std::optional<platform::Status> {
        if (operation == u"WriteFile" && path.ends_with(kRunRecordName)) ++recordWrites;
        return std::nullopt;
      });
  constexpr std::size_t kFiles = MemberBatch::kMaxStaged;  // a whole batch waiting
  RunRecord run;
  {
    std::vector<TemporaryFile> waiting;
    for (std::size_t i = 0; i < kFiles; ++i) {
      waiting.emplace_back(u"C:\\a", u"C:\\a\\target.txt");
      ASSERT_TRUE(waiting.back().IsCreated()) << i;
    }
    const std::string record = machine.ReadFile(RecordHost());
    EXPECT_LE(LinesStartingWith(record, "temp\t"), kFiles + 32);
    EXPECT_EQ(LinesStartingWith(record, "released\t"), 0u);
    EXPECT_LE(recordWrites, kFiles / 8);
  }
  const std::string record = machine.ReadFile(RecordHost());
  EXPECT_EQ(LinesStartingWith(record, "released\t"), LinesStartingWith(record, "temp\t"));
}

// Outside a setup run nothing is recorded.
TEST_F(RunRecordTest, NoRunNoRecord) {
  ASSERT_EQ(RunRecord::Current(), nullptr);
  { TemporaryFile file(u"C:\\a", u"C:\\a\\x.txt"); }
  IncrementReferenceCount(u"C:\\a\\x.dll");
  EXPECT_FALSE(std::filesystem::exists(RecordHost()));
}

}  // namespace
}  // namespace package
