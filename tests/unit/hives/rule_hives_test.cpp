// RestoreRuleHives and RestoreHive on a fresh machine, with hive files made
// by hivexsh: the order, keys that exist, missing files and the privilege.
#include "toolkit/registry/rule_hives.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/registry.h"
#include "platform/text.h"
#include "platform/unique_handle.h"
#include "support/captured_messages.h"
#include "support/hive_files.h"
#include "support/temp_machine.h"
#include "toolkit/setup/message_sink.h"
#include "toolkit/setup/setup_status.h"

namespace setup {
namespace {

using zentris::test::TempMachine;
using Logged = std::vector<std::pair<int, std::string>>;

constexpr std::u16string_view kServiceKey = u"software\\KELDRIM\\Services\\Quillex";
constexpr std::u16string_view kKeyDirectory = u"C:\\Quillex\\Tmp";
const std::u16string kCurrentVersion = std::u16string(kServiceKey) + u"\\CurrentVersion";
const std::u16string kRuleKeys[] = {kCurrentVersion + u"\\Rule Sets To Other",
                                    kCurrentVersion + u"\\Rule Sets To X.400",
                                    kCurrentVersion + u"\\Rules To Other",
                                    kCurrentVersion + u"\\Rules To X.400"};
const char16_t* const kRuleFiles[] = {u"RSTOPROP.key", u"RSTOX400.key", u"RUTOPROP.key", u"RUTOX400.key"};

std::string RuleFile(const TempMachine& machine, int index) {
  return machine.Host(std::u16string(kKeyDirectory) + u"\\" + kRuleFiles[index]);
}

// Hive file `index` holds one rule key named after its file.
void MakeRuleFiles(const TempMachine& machine) {
  for (int i = 0; i < 4; ++i) {
    std::string name = platform::WideToUtf8(kRuleFiles[i]);
    zentris::test::MakeHiveFile(RuleFile(machine, i), "add Rule from " + name + "\ncd Rule from " + name +
                                                          "\nsetval 1\nSource\nstring:" + name + "\n");
  }
}

class RuleHives : public ::testing::Test {
 protected:
  // The levels and texts reported since the last Clear.
  Logged Recorded() const {
    Logged out;
    for (const auto& m : messages_.All()) out.emplace_back(m.level, m.text);
    return out;
  }

  std::string HostFile(int index) { return RuleFile(machine_, index); }
  void MakeHiveFiles() { MakeRuleFiles(machine_); }

  static bool Exists(std::u16string_view path) {
    platform::UniqueKey key;
    return platform::RegOpenKeyEx(platform::HkeyLocalMachine(), path, 0, platform::kKeyRead, key.Receive()) ==
           platform::kSuccess;
  }

  // The names of the subkeys of a key ("-" when the key is missing).
  static std::vector<std::u16string> Subkeys(std::u16string_view path) {
    platform::UniqueKey key;
    if (platform::RegOpenKeyEx(platform::HkeyLocalMachine(), path, 0, platform::kKeyRead, key.Receive())) {
      return {u"-"};
    }
    std::vector<std::u16string> names;
    std::u16string name;
    for (std::uint32_t i = 0; platform::RegEnumKeyEx(key.Get(), i, &name) == platform::kSuccess; ++i) {
      names.push_back(name);
    }
    return names;
  }

  static std::u16string Restored(int index) {
    return u"Rule from " + std::u16string(kRuleFiles[index]);
  }

  // Runs the step; the status it throws, or 0.
  static int Run(int privilegeFailureLevel = kLevelProgress) {
    try {
      RestoreRuleHives(kServiceKey, kKeyDirectory, privilegeFailureLevel);
      return 0;
    } catch (const SetupStatus& status) {
      return status.code;
    }
  }

  TempMachine machine_;
  zentris::test::CapturedMessages messages_;
};

TEST_F(RuleHives, FreshMachineGetsAllFourInOrder) {
  MakeHiveFiles();
  EXPECT_EQ(Run(), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Subkeys(kRuleKeys[i]), std::vector{Restored(i)});
  EXPECT_EQ(Recorded(), (Logged{{10, "Setting Rules in Registry"}}));
}

TEST_F(RuleHives, ExistingKeysKeepTheirContents) {
  MakeHiveFiles();
  platform::UniqueKey third;
  ASSERT_EQ(platform::RegCreateKeyEx(platform::HkeyLocalMachine(), kRuleKeys[2] + u"\\Edited rule", u"", 0,
                                     platform::kKeyAllAccess, third.Receive(), nullptr),
            platform::kSuccess);
  third.Reset();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Subkeys(kRuleKeys[0]), std::vector{Restored(0)});
  EXPECT_EQ(Subkeys(kRuleKeys[1]), std::vector{Restored(1)});
  EXPECT_EQ(Subkeys(kRuleKeys[2]), std::vector<std::u16string>{u"Edited rule"});
  EXPECT_EQ(Subkeys(kRuleKeys[3]), std::vector{Restored(3)});

  // With all four present nothing is read: the files may be gone.
  for (int i = 0; i < 4; ++i) std::remove(HostFile(i).c_str());
  messages_.Clear();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Subkeys(kRuleKeys[2]), std::vector<std::u16string>{u"Edited rule"});
  EXPECT_EQ(Recorded(), (Logged{{10, "Setting Rules in Registry"}}));
}

TEST_F(RuleHives, FailedRestoreStopsAndLeavesNoEmptyKey) {
  // The key whose file is missing or no hive is not left behind, so that a
  // later install restores it; the ones before stay, the ones after are not
  // touched.
  for (int failing = 0; failing < 4; ++failing) {
    for (bool missing : {true, false}) {
      TempMachine fresh;
      MakeRuleFiles(fresh);
      if (missing) {
        std::remove(RuleFile(fresh, failing).c_str());
      } else {
        TempMachine::WriteFile(RuleFile(fresh, failing), "REGEDIT4\r\n");
      }
      messages_.Clear();
      EXPECT_EQ(Run(), kSetupWriteFailed);
      for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Exists(kRuleKeys[i]), i < failing) << "key " << i << ", file " << failing << " failing";
      }
      EXPECT_EQ(Recorded(), (Logged{{10, "Setting Rules in Registry"},
                                    {10, "Unable to restore registry key - " + platform::WideToUtf8(kRuleKeys[failing])}}));
    }
  }
}

TEST_F(RuleHives, WithoutThePrivilegeNothingIsCreated) {
  MakeHiveFiles();
  machine_.SetPrivileges("SeBackupPrivilege");
  for (int level : {kLevelProgress, kLevelDetail}) {
    messages_.Clear();
    EXPECT_EQ(Run(level), kSetupWriteFailed);
    EXPECT_EQ(Recorded(), (Logged{{10, "Setting Rules in Registry"},
                                  {level, "Unable to set privilege to restore registry keys"}}));
  }
  EXPECT_FALSE(Exists(kCurrentVersion));
}

TEST_F(RuleHives, KeyThatCannotBeCreatedFails) {
  try {
    RestoreHive(u"software\\\\KELDRIM", u"C:\\none.key");
    FAIL() << "no throw";
  } catch (const SetupStatus& status) {
    EXPECT_EQ(status.code, kSetupWriteFailed);
  }
  EXPECT_EQ(Recorded(), (Logged{{10, "Unable to create registry key - software\\\\KELDRIM"}}));
}

}  // namespace
}  // namespace setup
