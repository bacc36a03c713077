// A preview's comparison walks no directory that nothing below it changed,
// on the machine or in the copy, since the copy was made, and gives the
// diff of walking both sides whole: whether the copy's processes changed a
// directory or something deep below it, or another process changed the
// machine's.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "machine_admin/machine.h"
#include "machine_admin/machine_content.h"
#include "machine_admin/machine_diff.h"
#include "machine_admin/throwaway_machine.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/text.h"
#include "platform/unique_handle.h"
#include "support/temp_machine.h"

namespace {

namespace copy = platform::posix::machine_copy;
using zentris::test::TempMachine;

std::string Describe(const std::optional<copy::FileEntry>& file) {
  if (!file) return "-";
  if (file->directory) return "directory " + std::to_string(file->attributes);
  return std::to_string(file->size) + " " + file->sha256 + " " + std::to_string(file->attributes);
}

std::string FilesPart(const copy::MachineDiff& diff) {
  std::string text;
  for (const auto& change : diff.files) {
    const auto& path = change.to ? change.to->path : change.from->path;
    text += platform::WideToUtf8(path) + ": " + Describe(change.from) + " -> " + Describe(change.to) + "\n";
  }
  return text;
}

bool Write(const std::u16string& path, std::uint32_t disposition, const std::string& bytes) {
  platform::UniqueFileHandle file(platform::CreateFile(path, platform::kGenericWrite, 0, disposition, 0));
  std::uint32_t written = 0;
  return file && platform::WriteFile(file.Get(), bytes.data(), static_cast<std::uint32_t>(bytes.size()), &written);
}

class ThrowawayDirectories : public ::testing::Test {
 protected:
  void SetUp() override {
    machineTemp_ = machine_.Host(machine_.TempDir());  // before the copy is selected
    for (const char* folder : {"kept", "kept/inner", "deep/a/b", "attributed", "added", "removed", "renamed",
                               "machine-replaced", "machine-written", "machine-added"}) {
      std::filesystem::create_directories(Host(folder));
      TempMachine::WriteFile(Host(std::string(folder) + "/file"), "original bytes");
    }
    auto made = copy::ThrowawayMachine::Make(*platform::posix::CurrentMachine());
    ASSERT_TRUE(made) << made.error().message;
    trial_ = std::move(*made);
  }
  void TearDown() override {
    if (trial_) {
      EXPECT_TRUE(trial_->Remove());
    }
  }

  // On the machine, not in the copy.
  std::string Host(const std::string& below) const { return machineTemp_ + "/" + below; }
  std::u16string Windows(const std::string& below) const {
    return machine_.TempDir() + u"\\" + platform::Utf8ToWide(below);
  }

  TempMachine machine_;
  std::string machineTemp_;
  std::unique_ptr<copy::ThrowawayMachine> trial_;
};

TEST_F(ThrowawayDirectories, WalksOnlyWhatChangedAndGivesTheWholeDiff) {
  // What the copy's processes do, through the file layer.
  ASSERT_TRUE(Write(Windows("deep\\a\\b\\file"), platform::kOpenExisting, "XY"));
  ASSERT_TRUE(platform::SetFileAttributes(Windows("attributed"), platform::kFileAttributeHidden));
  ASSERT_TRUE(Write(Windows("added\\new"), platform::kCreateNew, "new"));
  ASSERT_TRUE(platform::DeleteFile(Windows("removed\\file")));
  ASSERT_TRUE(platform::MoveFile(Windows("renamed"), Windows("renamed-to")));
  // What another process does to the machine meanwhile, on the host.
  TempMachine::WriteFile(Host("machine-replaced/file.new"), "replaced on the machine");
  std::filesystem::rename(Host("machine-replaced/file.new"), Host("machine-replaced/file"));
  std::ofstream(Host("machine-written/file"), std::ios::app) << "++";  // in place: both sides see it
  std::filesystem::create_directories(Host("machine-added/new"));

  // Whole first: what the comparison leaves unread of the copy goes at once.
  copy::MachineContent before, after, wholeBefore, wholeAfter;
  ASSERT_TRUE(copy::ReadMachineContent(trial_->OriginalRoot(), copy::ServiceReading::kLive, wholeBefore));
  ASSERT_TRUE(copy::ReadMachineContent(trial_->Root(), copy::ServiceReading::kLive, wholeAfter));
  auto read = trial_->ReadForComparison(before, after);
  ASSERT_TRUE(read) << read.error().message;
  const std::string whole = FilesPart(copy::CompareMachines(wholeBefore, wholeAfter));
  EXPECT_EQ(FilesPart(copy::CompareMachines(before, after)), whole);
  for (const char* changed : {"\\deep\\a\\b\\file: ", "\\attributed: ", "\\added\\new: ", "\\removed\\file: ",
                              "\\renamed-to\\file: ", "\\machine-replaced\\file: ", "\\machine-added\\new: "}) {
    EXPECT_NE(whole.find(changed), std::string::npos) << changed << " in\n" << whole;
  }
  // Neither side's unchanged directories were walked; the directories
  // themselves are still compared.
  const std::u16string kept = platform::UpperCase(Windows("kept"));
  for (const auto* side : {&before, &after}) {
    EXPECT_EQ(side->files.count(kept + u"\\FILE"), 0u);
    EXPECT_EQ(side->files.count(kept + u"\\INNER"), 0u);
    EXPECT_EQ(side->files.count(kept), 1u);
  }
}

}  // namespace

namespace {

// Each change by its path and kind alone, as a summary counts them.
std::string Kinds(const copy::MachineDiff& diff) {
  std::string text;
  for (const auto& change : diff.files) {
    const auto& path = change.to ? change.to->path : change.from->path;
    text += platform::WideToUtf8(path) + (!change.from ? " added\n" : !change.to ? " removed\n" : " changed\n");
  }
  return text;
}

TEST_F(ThrowawayDirectories, ACountOfTheChangesReadsNoFileOnOneSideOnly) {
  ASSERT_TRUE(Write(Windows("deep\\a\\b\\file"), platform::kOpenExisting, "XY"));
  ASSERT_TRUE(Write(Windows("added\\new"), platform::kCreateNew, "new"));
  ASSERT_TRUE(platform::DeleteFile(Windows("removed\\file")));
  ASSERT_TRUE(Write(Windows("added\\file"), platform::kCreateAlways, "original bytes"));  // made anew, the same

  copy::MachineContent before, after, wholeBefore, wholeAfter;
  ASSERT_TRUE(copy::ReadMachineContent(trial_->OriginalRoot(), copy::ServiceReading::kLive, wholeBefore));
  ASSERT_TRUE(copy::ReadMachineContent(trial_->Root(), copy::ServiceReading::kLive, wholeAfter));
  auto read = trial_->ReadForComparison(before, after, true);
  ASSERT_TRUE(read) << read.error().message;
  const std::string whole = Kinds(copy::CompareMachines(wholeBefore, wholeAfter));
  EXPECT_EQ(Kinds(copy::CompareMachines(before, after)), whole);
  EXPECT_NE(whole.find("\\deep\\a\\b\\file changed"), std::string::npos) << whole;
  EXPECT_EQ(after.files.at(platform::UpperCase(Windows("added\\new"))).sha256, "");
  EXPECT_NE(after.files.at(platform::UpperCase(Windows("deep\\a\\b\\file"))).sha256, "");
}

}  // namespace
