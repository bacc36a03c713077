// The I/O fault loop, as SQLite tests its I/O errors: for N = 1, 2, ... the
// Nth file operation of an upgrade's copy or of a removal fails (the file
// layer's fault hook), and each time every installed file is its old or its
// new version, the archive log names only files that are there, the shared
// file's count matches its log lines, a write that failed fails the run, and
// a run again without faults completes.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/test_seams.h"
#include "platform/text.h"
#include "platform/unique_handle.h"
#include "support/package_bytes.h"
#include "support/temp_machine.h"
#include "toolkit/package/package_installer.h"
#include "toolkit/registry/registry_key.h"
#include "toolkit/setup/message_sink.h"

namespace package {
namespace {

const std::u16string kPackage = u"C:\\transfer\\quillex.pkg";
const std::u16string kLog = u"C:\\Program Files\\Common Files\\KELDRIM\\quillex.arclog";
const std::u16string kShared = u"C:\\a\\s.dll";
const std::u16string kFiles[] = {u"C:\\a\\1.txt", u"C:\\a\\2.txt", kShared, u"C:\\b\\3.txt"};
const std::u16string kSharedDlls = u"Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
constexpr int kLimit = 400;  // more operations than any run here makes

// Operations that change a file: one that fails must fail the run. (A
// failed open may not: the size check of an expanded file only reports.)
bool IsWrite(std::u16string_view operation) {
  return operation == u"WriteFile" || operation == u"MoveFile" || operation == u"SetEndOfFile" ||
         operation == u"CopyFile";
}

class FaultLoop : public ::testing::Test {
 protected:
  // A machine with release "old" installed. On Windows the computer itself
  // is the machine and keeps what the round before left: it is cleared.
  void Prepare(bool installOld = true) {
    machine.emplace();
    for (auto dir : {u"C:\\transfer", u"C:\\a", u"C:\\b", u"C:\\Program Files\\Common Files\\KELDRIM"})
      ASSERT_TRUE(platform::CreateDirectory(dir) || platform::GetLastError() == platform::kAlreadyExists);
    for (const auto& file : kFiles) platform::DeleteFile(file);
    platform::DeleteFile(kLog);
    platform::UniqueKey shared;
    if (platform::RegOpenKeyEx(platform::HkeyLocalMachine(), kSharedDlls, 0, platform::kKeyAllAccess,
                               shared.Receive()) == platform::kSuccess) {
      platform::RegDeleteValue(shared.Get(), kShared);
    }
    if (!installOld) return;
    WriteRelease("old");
    ASSERT_EQ(Copy(), 1);
  }
  void WriteRelease(const std::string& tag) {
    CZIPFile shared = zentris::test::PackageMember(u"A", u"s.dll", "shared " + tag);
    shared.info.shared = 1;
    machine->WriteFile(
        machine->Host(kPackage),
        zentris::test::PackageBytes({zentris::test::PackageMember(u"A", u"1.txt", "one " + tag),
                                     zentris::test::CompressedPackageMember(u"A", u"2.txt", "two " + tag), shared,
                                     zentris::test::PackageMember(u"B", u"3.txt", "three " + tag)}));
  }
  int Copy() {
    PackageInstaller installer(kPackage, u"quillex");
    installer.AddSection(u"A", u"C:\\a");
    installer.AddSection(u"B", u"C:\\b");
    return installer.CopyAll();
  }
  int Remove() { return PackageInstaller(u"quillex").Uninstall(std::nullopt); }
  std::optional<std::string> Read(const std::u16string& path) {
    if (platform::GetFileAttributes(path) == platform::kInvalidFileAttributes) return std::nullopt;
    return machine->ReadFile(machine->Host(path));
  }
  std::string Log() { return Read(kLog).value_or(""); }
  int SharedLines() {
    std::string log = Log(), line = "A S \"" + platform::WideToUtf8(kShared) + "\"";
    int count = 0;
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
    return count;
  }
  std::uint32_t Count() {
    setup::RegistryKey key(platform::HkeyLocalMachine(), kSharedDlls);
    std::uint32_t value = 0;
    key.ReadDword(kShared, value);
    return value;
  }
  // Every line of the archive log names a file that is there.
  void ExpectLogNamesOnlyFilesThatAreThere() {
    for (const auto& path : kFiles) {
      if (Log().find(platform::WideToUtf8(path)) != std::string::npos) {
        EXPECT_TRUE(Read(path)) << platform::WideToUtf8(path);
      }
    }
  }

  // Runs `run` with its Nth file operation failing; what that operation was.
  template <typename Run>
  std::optional<std::u16string> WithFault(int n, Run run, int& result, std::u16string& faultedPath) {
    std::optional<std::u16string> faulted;
    platform::ScopedFileFault fault(
        [&, count = 0](std::u16string_view operation,
                       std::u16string_view path) mutable -> std::optional<platform::Status> {
          if (++count != n) return std::nullopt;
          faulted = std::u16string(operation);
          faultedPath = path;
          return 5;
        });
    result = run();
    return faulted;
  }

  std::optional<zentris::test::TempMachine> machine;
};

// A first install: every file is missing or new, and the SharedDLLs count
// keeps to the log lines as a whole install leaves them.
TEST_F(FaultLoop, FirstInstallFailingAtEveryFileOperation) {
  setup::MessageFunction quiet = setup::MessageSink;
  setup::MessageSink = setup::DiscardMessage;
  Prepare(false);
  WriteRelease("new");
  ASSERT_EQ(Copy(), 1);
  const auto wholeCountOverLines = static_cast<int>(Count()) - SharedLines();
  int installs = 0;
  for (int n = 1; n < kLimit; ++n, ++installs) {
    SCOPED_TRACE("install, operation " + std::to_string(n));
    Prepare(false);
    WriteRelease("new");
    int result = 0;
    std::u16string path;
    auto faulted = WithFault(
        n, [&] { return Copy(); }, result, path);
    if (!faulted) {
      EXPECT_EQ(result, 1);
      break;
    }
    for (const auto& file : kFiles) {
      if (auto bytes = Read(file)) {
        EXPECT_TRUE(bytes->ends_with(" new")) << *bytes;
      }
    }
    ExpectLogNamesOnlyFilesThatAreThere();
    const bool onTheLog = platform::EqualsIgnoreCase(path, kLog);
    if (IsWrite(*faulted) && !onTheLog) {
      EXPECT_EQ(result, 0) << platform::WideToUtf8(*faulted);
    }
    // The count rule looks whether the shared file is there; a look that
    // fails counts it as a new file, one less, as if it had not been there.
    const bool lookAtShared = *faulted == u"GetFileAttributes" && platform::EqualsIgnoreCase(path, kShared);
    if (!onTheLog && !lookAtShared && SharedLines() > 0) {
      EXPECT_EQ(static_cast<int>(Count()) - SharedLines(), wholeCountOverLines) << platform::WideToUtf8(*faulted);
    }
    EXPECT_EQ(Copy(), 1);  // run again, it completes
    for (const auto& file : kFiles) EXPECT_TRUE(Read(file).value_or("").ends_with(" new"));
  }
  setup::MessageSink = quiet;
  std::printf("fault loop: %d operations of a first install failed in turn\n", installs);
  EXPECT_GT(installs, 10);
}

TEST_F(FaultLoop, UpgradeAndRemovalFailingAtEveryFileOperation) {
  setup::MessageFunction quiet = setup::MessageSink;
  setup::MessageSink = setup::DiscardMessage;
  int upgrades = 0, removals = 0;
  for (int n = 1; n < kLimit; ++n, ++upgrades) {
    SCOPED_TRACE("upgrade, operation " + std::to_string(n));
    Prepare();
    WriteRelease("new");
    int result = 0;
    std::u16string path;
    auto faulted = WithFault(
        n, [&] { return Copy(); }, result, path);
    if (!faulted) {
      EXPECT_EQ(result, 1);
      break;  // past the last operation of the run
    }
    for (const auto& file : kFiles) {
      auto bytes = Read(file);
      ASSERT_TRUE(bytes) << platform::WideToUtf8(file);
      EXPECT_TRUE(bytes->ends_with(" old") || bytes->ends_with(" new")) << *bytes;
    }
    ExpectLogNamesOnlyFilesThatAreThere();
    // A log that cannot be written keeps the copy going (and loses the line).
    const bool onTheLog = platform::EqualsIgnoreCase(path, kLog);
    if (IsWrite(*faulted) && !onTheLog) {
      EXPECT_EQ(result, 0) << platform::WideToUtf8(*faulted);
    }
    if (!onTheLog) {
      EXPECT_EQ(Count(), static_cast<std::uint32_t>(SharedLines() + 1));
    }
    EXPECT_EQ(Copy(), 1);  // run again, it completes
    for (const auto& file : kFiles) EXPECT_TRUE(Read(file)->ends_with(" new"));
  }
  for (int n = 1; n < kLimit; ++n, ++removals) {
    SCOPED_TRACE("removal, operation " + std::to_string(n));
    Prepare();
    const std::uint32_t installed = Count();
    int result = 0;
    std::u16string path;
    auto faulted = WithFault(
        n, [&] { return Remove(); }, result, path);
    if (!faulted) {
      EXPECT_EQ(result, 1);
      break;
    }
    // A removal that fails before its rewrite of the log is in place leaves
    // the log naming the files it deleted until it is run again.
    if (result == 1) ExpectLogNamesOnlyFilesThatAreThere();
    if (IsWrite(*faulted) && result == 1) {
      // Only the deletion of a file may fail and leave the removal whole.
      EXPECT_NE(*faulted, u"MoveFile") << platform::WideToUtf8(path);
    }
    // The count is lowered once, by the run that rewrote the log.
    EXPECT_EQ(Count(), result == 1 ? installed - 1 : installed);
    if (result == 1) continue;
    EXPECT_EQ(Remove(), 1);
    EXPECT_EQ(Count(), installed - 1);
    for (const auto& file : kFiles) {
      if (file != kShared) {
        EXPECT_FALSE(Read(file)) << platform::WideToUtf8(file);
      }
    }
  }
  setup::MessageSink = quiet;
  std::printf("fault loop: %d operations of an upgrade failed in turn, %d of a removal\n", upgrades, removals);
  EXPECT_GT(upgrades, 10);
  EXPECT_GT(removals, 3);
}

}  // namespace
}  // namespace package
