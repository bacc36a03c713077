// A preview's comparison reads only the registry values of the keys its
// copy changed, and gives the diff of reading both registries whole: when
// only the copy changed, when the machine's registry changed meanwhile too,
// and when the copy's database was replaced as a whole.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "machine_admin/machine.h"
#include "machine_admin/machine_content.h"
#include "machine_admin/machine_diff.h"
#include "machine_admin/throwaway_machine.h"
#include "machine_copy/database_copy.h"
#include "machine_copy/database_file.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/text.h"
#include "platform/unique_handle.h"
#include "support/temp_machine.h"

namespace {

namespace copy = platform::posix::machine_copy;
using zentris::test::TempDirectory;
using zentris::test::TempMachine;

constexpr std::uint32_t kSz = 1;
constexpr std::uint32_t kDword = 4;

std::vector<std::uint8_t> Sz(const std::u16string& text) {
  std::vector<std::uint8_t> bytes;
  for (char16_t c : text + u'\0') {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xff));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return bytes;
}

void Set(const std::u16string& key, const std::u16string& name, std::uint32_t type,
         const std::vector<std::uint8_t>& data) {
  platform::KeyHandle handle{};
  ASSERT_EQ(
      platform::RegCreateKeyEx(platform::HkeyLocalMachine(), key, u"", 0, platform::kKeyAllAccess, &handle, nullptr),
      0u);
  EXPECT_EQ(platform::RegSetValueEx(handle, name, type, data.data(), static_cast<std::uint32_t>(data.size())), 0u);
  platform::RegCloseKey(handle);
}

void SetText(const std::u16string& key, const std::u16string& name, const std::u16string& text) {
  Set(key, name, kSz, Sz(text));
}

void DeleteValue(const std::u16string& key, const std::u16string& name) {
  platform::KeyHandle handle{};
  ASSERT_EQ(platform::RegOpenKeyEx(platform::HkeyLocalMachine(), key, 0, platform::kKeyAllAccess, &handle), 0u);
  EXPECT_EQ(platform::RegDeleteValue(handle, name), 0u);
  platform::RegCloseKey(handle);
}

void DeleteTree(const std::u16string& key, const std::u16string& subKey) {
  platform::KeyHandle handle{};
  ASSERT_EQ(platform::RegOpenKeyEx(platform::HkeyLocalMachine(), key, 0, platform::kKeyAllAccess, &handle), 0u);
  EXPECT_EQ(platform::RegDeleteTree(handle, subKey), 0u);
  platform::RegCloseKey(handle);
}

std::string Describe(const std::optional<copy::RegistryEntry>& value) {
  if (!value) return "-";
  std::string bytes;
  for (auto byte : value->data) bytes += std::to_string(byte) + ".";
  return std::to_string(value->type) + ":" + bytes;
}

std::string Describe(const std::optional<copy::ServiceEntry>& service) {
  if (!service) return "-";
  return std::to_string(service->start) + " " + platform::WideToUtf8(service->imagePath) + " state " +
         std::to_string(service->state) + " exit " + std::to_string(service->exitCode);
}

// The registry's and the services' part of a diff, one line a change.
std::string RegistryPart(const copy::MachineDiff& diff) {
  std::string text;
  for (const auto& key : diff.keys) text += (key.added ? "+ " : "- ") + platform::WideToUtf8(key.path) + "\n";
  for (const auto& change : diff.values) {
    const auto& shown = change.to ? *change.to : *change.from;
    text += platform::WideToUtf8(shown.key + u"\\" + shown.name) + ": " + Describe(change.from) + " -> " +
            Describe(change.to) + "\n";
  }
  for (const auto& change : diff.services) {
    text += platform::WideToUtf8(change.to ? change.to->name : change.from->name) + ": " + Describe(change.from) +
            " -> " + Describe(change.to) + "\n";
  }
  return text;
}

class ThrowawayRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    // Many values no one changes, beside the keys the copy changes.
    for (int key = 0; key < 20; ++key) {
      for (int value = 0; value < 10; ++value) {
        SetText(u"SOFTWARE\\Kept\\K" + platform::Utf8ToWide(std::to_string(key)),
                u"V" + platform::Utf8ToWide(std::to_string(value)), u"kept");
      }
    }
    SetText(u"SOFTWARE\\Changed", u"changed", u"old");
    Set(u"SOFTWARE\\Changed", u"retyped", kDword, {1, 0, 0, 0});
    SetText(u"SOFTWARE\\Changed", u"removed", u"going");
    SetText(u"SOFTWARE\\Tree\\Sub\\Deeper", u"below", u"going with its tree");
    SetText(u"SOFTWARE\\Tree\\Sub", u"middle", u"going with its tree");
    SetText(u"SOFTWARE\\Emptied\\Sub", u"inside", u"going, its key stays");
    SetText(u"SOFTWARE\\Emptied", u"own", u"going, its key stays");
    SetText(u"SOFTWARE\\Moved\\Inner", u"inside", u"moved with its key");
    platform::UniqueServiceHandle manager(
        platform::OpenSCManager(std::nullopt, std::nullopt, platform::kScManagerCreateService));
    platform::UniqueServiceHandle service(
        platform::CreateService(manager.Get(), u"ProbeService", std::nullopt, platform::kServiceAllAccess,
                                platform::kServiceWin32OwnProcess, platform::kServiceDemandStart, 1, u"C:\\probe.exe"));
    ASSERT_TRUE(service);
    service.Reset();
    auto made = copy::ThrowawayMachine::Make(*platform::posix::CurrentMachine());
    ASSERT_TRUE(made) << made.error().message;
    trial_ = std::move(*made);
  }
  void TearDown() override {
    if (trial_) {
      EXPECT_TRUE(trial_->Remove());
    }
  }

  // What a run in the copy does to its registry and services.
  void ChangeTheCopy() {
    SetText(u"SOFTWARE\\Changed", u"changed", u"new");
    SetText(u"SOFTWARE\\Changed", u"retyped", u"1");
    DeleteValue(u"SOFTWARE\\Changed", u"removed");
    SetText(u"SOFTWARE\\Added\\Deep", u"new", u"value");
    DeleteTree(u"SOFTWARE", u"Tree");
    DeleteTree(u"SOFTWARE\\Emptied", u"");
    auto store = copy::DatabaseFile::Open(trial_->Root() + "/system.db", copy::DatabaseFile::kExisting);
    ASSERT_TRUE(store);
    // A service's state changes in the store alone, not in its key.
    ASSERT_TRUE(store->Execute("UPDATE service_state SET exit_code = 1066 WHERE folded = 'PROBESERVICE'"));
    // A key renamed in place takes its subkeys and their values along.
    ASSERT_TRUE(
        store->Execute("UPDATE registry_keys SET name = 'MovedAway', folded = 'MOVEDAWAY' WHERE folded = 'MOVED'"));
  }

  // The diff of the trial's comparison, and that of reading both sides whole.
  void Compare(std::string& narrowed, std::string& whole, std::size_t& valuesRead, std::size_t& valuesThere) {
    // Whole first: the comparison ends the copy's processes.
    copy::MachineContent before, after, wholeBefore, wholeAfter;
    ASSERT_TRUE(copy::ReadMachineContent(trial_->OriginalRoot(), copy::ServiceReading::kLive, wholeBefore));
    ASSERT_TRUE(copy::ReadMachineContent(trial_->Root(), copy::ServiceReading::kLive, wholeAfter));
    auto read = trial_->ReadForComparison(before, after);
    ASSERT_TRUE(read) << read.error().message;
    narrowed = RegistryPart(copy::CompareMachines(before, after));
    whole = RegistryPart(copy::CompareMachines(wholeBefore, wholeAfter));
    valuesRead = after.values.size();
    valuesThere = wholeAfter.values.size();
  }

  TempMachine machine_;
  std::unique_ptr<copy::ThrowawayMachine> trial_;
};

TEST_F(ThrowawayRegistry, ReadsOnlyWhatTheCopyChangedAndGivesTheWholeDiff) {
  ChangeTheCopy();
  std::string narrowed, whole;
  std::size_t read = 0, there = 0;
  Compare(narrowed, whole, read, there);
  EXPECT_EQ(narrowed, whole);
  for (const char* change : {"+ SOFTWARE\\Added\\Deep", "- SOFTWARE\\Tree\\Sub\\Deeper", "- SOFTWARE\\Emptied\\Sub",
                             "SOFTWARE\\Changed\\changed", "SOFTWARE\\Changed\\retyped", "SOFTWARE\\Changed\\removed",
                             "SOFTWARE\\Tree\\Sub\\middle", "SOFTWARE\\Emptied\\own",
                             "ProbeService: ", "SOFTWARE\\MovedAway\\Inner\\inside"}) {
    EXPECT_NE(whole.find(change), std::string::npos) << change << " in\n" << whole;
  }
  EXPECT_LT(read + 150, there);  // the kept keys' values were left unread
}

// Another process's change of the machine's registry, in a key the copy
// never touched, is seen as a whole reading sees it.
TEST_F(ThrowawayRegistry, SeesWhatChangedOnTheMachineMeanwhile) {
  ChangeTheCopy();
  platform::SelectMachine(trial_->OriginalRoot());
  SetText(u"SOFTWARE\\Kept\\K7", u"V3", u"changed on the machine");
  platform::SelectMachine(trial_->Root());
  std::string narrowed, whole;
  std::size_t read = 0, there = 0;
  Compare(narrowed, whole, read, there);
  EXPECT_EQ(narrowed, whole);
  EXPECT_NE(whole.find("SOFTWARE\\Kept\\K7\\V3"), std::string::npos) << whole;
}

// A database put in place as a whole (a restore in the copy) bypasses what
// notes the changes: the comparison then reads everything.
TEST_F(ThrowawayRegistry, ReadsEverythingOnceTheCopysDatabaseWasReplaced) {
  TempDirectory aside;
  const std::string restored = aside.Path() + "/restored.db";
  ASSERT_TRUE(copy::BackupDatabase(trial_->Root() + "/system.db", restored));
  ChangeTheCopy();
  {
    // Changed where no note is kept: the database came from elsewhere.
    auto db = copy::DatabaseFile::Open(restored, copy::DatabaseFile::kExisting);
    ASSERT_TRUE(db);
    ASSERT_EQ(sqlite3_db_config(db->Raw(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr), SQLITE_OK);
    ASSERT_TRUE(db->Execute("UPDATE registry_values SET data = x'00' WHERE name = 'V5'"));
  }
  ASSERT_TRUE(copy::BackupDatabase(restored, trial_->Root() + "/system.db"));
  std::string narrowed, whole;
  std::size_t read = 0, there = 0;
  Compare(narrowed, whole, read, there);
  EXPECT_EQ(narrowed, whole);
  EXPECT_NE(whole.find("SOFTWARE\\Kept\\K7\\V5"), std::string::npos) << whole;
}

}  // namespace
