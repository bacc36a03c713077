// The I/O fault loop of a restore, as SQLite tests its I/O errors: for N = 1,
// 2, ... the Nth host step of a restore of a two-drive machine fails (the
// file fault hook, which the machine copy's steps ask too), and each time the
// machine is one snapshot or the other, whole; after the next command's
// finishing of restores it still is, with no staging folder left; and the
// restore run again completes. The machine lies in memory (/dev/shm) where
// it can, so that its flushes cost nothing, and D: on another file system
// where there is one, so that both ways of switching a drive (a rename, a
// copy) fail in turn.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "machine_admin/machine.h"
#include "machine_admin/machine_content.h"
#include "machine_admin/machine_diff.h"
#include "machine_admin/snapshots.h"
#include "platform/test_seams.h"
#include "platform/text.h"
#include "support/temp_machine.h"
#include "toolkit/registry/registry_key.h"

namespace copy = platform::posix::machine_copy;

namespace {

using zentris::test::TempMachine;

constexpr int kLimit = 400;  // more steps than a restore here takes
const std::string kSnapshots[] = {"first", "second"};

bool InMemory() { return access("/dev/shm", W_OK) == 0; }

// Another file system than the machine's, where there is one.
std::string DriveFolder(const std::string& root, const std::string& other) {
  struct stat here {
  }, there{};
  if (stat(root.c_str(), &here) == 0 && stat(other.c_str(), &there) == 0 && here.st_dev != there.st_dev) {
    return other;
  }
  return root + "/drives/d";
}

class RestoreFaultLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    driveD = DriveFolder(machine->Root(), outside.Path());
    std::filesystem::create_directories(driveD);
    const std::string conf = machine->Root() + "/machine.conf";
    TempMachine::WriteFile(conf, TempMachine::ReadFile(conf) + "D=fixed," + driveD + "\n");
    platform::posix::ResetCurrentMachine();
    for (const auto& name : kSnapshots) {
      setup::RegistryKey(platform::HkeyLocalMachine(), u"SOFTWARE\\Restored")
          .WriteString(u"Snapshot", platform::Utf8ToWide(name));
      TempMachine::WriteFile(machine->Root() + "/drives/c/which.txt", name);
      TempMachine::WriteFile(driveD + "/which.txt", name);
      std::filesystem::create_directories(driveD + "/only");
      TempMachine::WriteFile(driveD + "/only/" + name + ".txt", name);
      copy::SnapshotInfo info;
      ASSERT_TRUE(copy::CreateSnapshot(Machine(), name, info));
      std::filesystem::remove_all(driveD + "/only");
    }
  }

  const platform::posix::Machine& Machine() const { return *platform::posix::CurrentMachine(); }

  // The snapshot the machine is, all of it (registry, both drives, services).
  std::optional<std::string> WholeSnapshot() const {
    for (const auto& name : kSnapshots) {
      copy::MachineContent from, to;
      if (!copy::ReadMachinesToCompare(copy::SnapshotRoot(Machine(), name), copy::ServiceReading::kAsRecorded, from,
                                       machine->Root(), copy::ServiceReading::kLive, to)) {
        return std::nullopt;
      }
      if (copy::CompareMachines(from, to).Empty()) return name;
    }
    return std::nullopt;
  }

  bool StagingLeft() const {
    for (const auto& entry : std::filesystem::directory_iterator(machine->Root())) {
      if (entry.path().filename().string().starts_with(".restore.")) return true;
    }
    return false;
  }

  zentris::test::TempDirectory outside;  // made before the machine moves to memory
  std::optional<zentris::test::ScopedTemporaryDirectory> inMemory =
      InMemory() ? std::make_optional<zentris::test::ScopedTemporaryDirectory>("/dev/shm") : std::nullopt;
  std::optional<TempMachine> machine = std::make_optional<TempMachine>();
  std::string driveD;
};

TEST_F(RestoreFaultLoop, EveryStepFailingInTurnLeavesOneWholeSnapshot) {
  std::vector<std::u16string> held;
  ASSERT_TRUE(copy::RestoreSnapshot(Machine(), "first", held));
  ASSERT_EQ(WholeSnapshot(), "first");
  int tried = 0;
  for (int n = 1; n < kLimit; ++n, ++tried) {
    const std::string before = kSnapshots[(n + 1) % 2], target = kSnapshots[n % 2];
    std::optional<std::string> faulted;
    platform::posix::Expected<void> restored;
    {
      platform::ScopedFileFault fault(
          [&, count = 0](std::u16string_view operation,
                         std::u16string_view path) mutable -> std::optional<platform::Status> {
            if (++count != n) return std::nullopt;
            faulted = platform::WideToUtf8(operation) + " " + platform::WideToUtf8(path);
            return 5;
          });
      restored = copy::RestoreSnapshot(Machine(), target, held);
    }
    SCOPED_TRACE("step " + std::to_string(n) + ": " + faulted.value_or("none"));
    if (!faulted) {
      EXPECT_TRUE(restored);
      EXPECT_EQ(WholeSnapshot(), target);
      break;  // past the last step of the restore
    }
    // A failed restore leaves the machine as it was; one whose failure came
    // after the switch (removing what it staged) is in.
    EXPECT_EQ(WholeSnapshot(), restored ? target : before) << (restored ? "" : restored.error().message);

    auto finished = copy::FinishInterruptedRestores(machine->Root());
    ASSERT_TRUE(finished) << finished.error().message;
    EXPECT_EQ(WholeSnapshot(), restored ? target : before);
    EXPECT_FALSE(StagingLeft());
    if (!restored) {
      ASSERT_TRUE(copy::RestoreSnapshot(Machine(), target, held));  // run again, it completes
    }
    EXPECT_EQ(WholeSnapshot(), target);
  }
  std::printf("restore fault loop: %d host steps of a restore failed in turn\n", tried);
  EXPECT_GT(tried, 20);
}

}  // namespace
