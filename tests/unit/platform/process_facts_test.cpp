// Process creation as Win32 does it, on both backends: how the program is
// found in an unquoted command line, and what a failure reports.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/unique_handle.h"
#include "support/temp_machine.h"

namespace {

constexpr char16_t kChild[] = u"C:\\Program Files\\Probe Dir\\child.exe";

// The exit code of the command line, or nothing with the failure's status.
std::optional<std::uint32_t> RunCommand(std::u16string commandLine, platform::Status* failure = nullptr) {
  platform::StartupInfo startup;
  startup.size = 68;
  platform::ProcessInformation process;
  if (!platform::CreateProcess(std::nullopt, commandLine, false, 0, std::nullopt, startup, &process)) {
    if (failure) *failure = platform::GetLastError();
    return std::nullopt;
  }
  platform::UniqueObjectHandle child(process.process);
  platform::UniqueObjectHandle thread(process.thread);
  platform::WaitForSingleObject(child.Get(), platform::kInfinite);
  std::uint32_t code = 0;
  platform::GetExitCodeProcess(child.Get(), &code);
  return code;
}

class ProcessFacts : public ::testing::Test {
 protected:
  ProcessFacts() { machine_.InstallProgram("probe-child", kChild); }
  zentris::test::TempMachine machine_;
};

TEST_F(ProcessFacts, TheProgramIsFoundAsCreateProcessFindsIt) {
  struct Case {
    const char16_t* commandLine;
    std::uint32_t exitCode;
  };
  const Case cases[] = {
      {u"C:\\Program Files\\Probe Dir\\child.exe -exit 3", 3},
      {u"\"C:\\Program Files\\Probe Dir\\child.exe\" -exit 5", 5},
      {u"C:\\Program Files\\Probe Dir\\child -exit 6", 6},
  };
  for (const auto& c : cases) {
    auto code = RunCommand(c.commandLine);
    ASSERT_TRUE(code) << platform::GetLastError();
    EXPECT_EQ(*code, c.exitCode);
  }
}

TEST_F(ProcessFacts, AnUnquotedPathRunsTheShorterProgramFirst) {
  machine_.InstallProgram("probe-child", u"C:\\Program.exe");
  // C:\Program.exe gets "Files\Probe" as its first option, which it refuses.
  EXPECT_EQ(RunCommand(u"C:\\Program Files\\Probe Dir\\child.exe -exit 3"), 2u);
  EXPECT_EQ(RunCommand(u"\"C:\\Program Files\\Probe Dir\\child.exe\" -exit 3"), 3u);
  ASSERT_TRUE(platform::DeleteFile(u"C:\\Program.exe"));
}

// The command line's program is looked for along the search order, with
// ".exe" appended; lpApplicationName is not: "The function will not use the
// search path."
TEST_F(ProcessFacts, OnlyTheCommandLinesProgramIsLookedForAlongTheSearchOrder) {
  const std::u16string inSystem = platform::GetSystemDirectory() + u"\\zentris-facts-child.exe";
  machine_.InstallProgram("probe-child", inSystem);
  EXPECT_EQ(RunCommand(u"zentris-facts-child -exit 7"), 7u);
  std::u16string commandLine = u"zentris-facts-child.exe -exit 7";
  platform::ProcessInformation process;
  platform::SetLastError(0);
  bool ran = platform::CreateProcess(u"zentris-facts-child.exe", commandLine, false, 0, std::nullopt,
                                     platform::StartupInfo{platform::kStartupInfoSize}, &process);
  platform::Status status = platform::GetLastError();
  if (ran) {
    platform::UniqueObjectHandle child(process.process);
    platform::UniqueObjectHandle thread(process.thread);
    platform::WaitForSingleObject(child.Get(), platform::kInfinite);
  }
  EXPECT_FALSE(ran);
  EXPECT_EQ(status, platform::kFileNotFound);
  EXPECT_TRUE(platform::DeleteFile(inSystem));
}

TEST_F(ProcessFacts, ProgramsThatCannotRunFailWithWin32Statuses) {
  zentris::test::TempMachine::WriteFile(machine_.Host(machine_.TempDir() + u"\\text.exe"), "not a program\r\n");
  platform::Status status = 0;
  EXPECT_FALSE(RunCommand(u"C:\\Program Files\\Probe Dir\\absent.exe", &status));
  EXPECT_EQ(status, platform::kFileNotFound);
  EXPECT_FALSE(RunCommand(machine_.TempDir() + u"\\text.exe", &status));
  EXPECT_EQ(status, platform::kBadExeFormat);
}

}  // namespace
