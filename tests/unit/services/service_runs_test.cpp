// The run operations of ServiceControl start the service executable for
// real: a small script in its place records the command line it was given.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>

#include "platform/process.h"
#include "platform/text.h"
#include "support/captured_messages.h"
#include "support/temp_machine.h"
#include "toolkit/registry/registry_key.h"
#include "toolkit/registry/service_command_line.h"
#include "toolkit/registry/service_control.h"

namespace setup {
namespace {

using zentris::test::CapturedMessages;
using zentris::test::TempMachine;

// A program at `windowsPath` that appends its Windows command line to
// `record` and ends with `exitCode`.
void PlaceRecorder(const TempMachine& machine, const std::u16string& windowsPath, const std::string& record,
                   int exitCode) {
  std::string host = machine.Host(windowsPath);
  TempMachine::WriteFile(host, "#!/bin/sh\nprintf '%s\\n' \"$ZENTRIS_COMMAND_LINE\" >> '" + record + "'\nexit " +
                                   std::to_string(exitCode) + "\n");
  ASSERT_EQ(chmod(host.c_str(), 0755), 0);
}

bool Contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

struct RunCase {
  const char* title;
  std::u16string pathName;
  std::function<int(ServiceControl&)> run;
  int exitCode;
  std::string commandLine;
  int result;
  std::vector<std::string> messages;  // among those logged
};

TEST(ServiceControlRuns, CommandLinesAndExitCodes) {
  const std::u16string plain = u"C:\\Gateway\\nzentris.exe";
  const std::u16string spaced = u"C:\\Program Files\\Gateway\\nzentris.exe";
  const RunCase cases[] = {
      {"install with the service name", plain, [](ServiceControl& s) { return s.RunInstall(u"KELDRIM.Quillex"); },
       0, "C:\\Gateway\\nzentris.exe -install KELDRIM.Quillex", 1,
       {"Installing Quillex Gateway", "Process returns: 0"}},
      {"update without an argument", plain, [](ServiceControl& s) { return s.RunUpgrade(std::nullopt); }, 0,
       "C:\\Gateway\\nzentris.exe -update", 1, {"Upgrading Quillex Gateway"}},
      {"remove with the service name", plain,
       [](ServiceControl& s) { return s.RunUninstall(false, u"KELDRIM.Quillex"); }, 0,
       "C:\\Gateway\\nzentris.exe -remove KELDRIM.Quillex", 1,
       {"Uninstalling Quillex Gateway", "Service - Removing service 'KELDRIM.Quillex'"}},
      {"erase without an argument", plain, [](ServiceControl& s) { return s.RunUninstall(true, std::nullopt); }, 0,
       "C:\\Gateway\\nzentris.exe -erase", 1, {"Service - Erasing service 'KELDRIM.Quillex'"}},
      {"install that exits with 3", plain, [](ServiceControl& s) { return s.RunInstall(u"KELDRIM.Quillex"); }, 3,
       "C:\\Gateway\\nzentris.exe -install KELDRIM.Quillex", 0,
       {"Process returns: 3", "Service - Unable to install service 'KELDRIM.Quillex'"}},
      {"update that exits with 1", plain, [](ServiceControl& s) { return s.RunUpgrade(std::nullopt); }, 1,
       "C:\\Gateway\\nzentris.exe -update", 0, {"Service - Unable to upgrade service 'KELDRIM.Quillex'"}},
      {"remove that exits with 255", plain,
       [](ServiceControl& s) { return s.RunUninstall(false, u"KELDRIM.Quillex"); }, 255,
       "C:\\Gateway\\nzentris.exe -remove KELDRIM.Quillex", 0,
       {"Service - Unable to uninstall service 'KELDRIM.Quillex'"}},
      {"a path with blanks is quoted, so C:\\Program.exe does not run", spaced,
       [](ServiceControl& s) { return s.RunInstall(u"KELDRIM.Quillex"); }, 0,
       "\"C:\\Program Files\\Gateway\\nzentris.exe\" -install KELDRIM.Quillex", 1, {}},
      {"an argument with a blank or a quote is quoted", spaced,
       [](ServiceControl& s) { return s.RunUninstall(true, u"ZENTRIS \"Quillex\""); }, 0,
       "\"C:\\Program Files\\Gateway\\nzentris.exe\" -erase \"ZENTRIS \\\"Quillex\\\"\"", 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    TempMachine machine;
    std::string record = machine.Root() + "/record.txt";
    PlaceRecorder(machine, c.pathName, record, c.exitCode);
    PlaceRecorder(machine, u"C:\\Program.exe", machine.Root() + "/wrong-program.txt", 0);
    CapturedMessages messages;
    ServiceControl control(u"KELDRIM.Quillex", c.pathName, u"Quillex Gateway");
    EXPECT_EQ(c.run(control), c.result);
    EXPECT_EQ(TempMachine::ReadFile(record), c.commandLine + "\n");
    EXPECT_EQ(TempMachine::ReadFile(machine.Root() + "/wrong-program.txt"), "");
    for (const auto& text : c.messages) EXPECT_TRUE(Contains(messages.Texts(), text)) << text;
  }
}

TEST(ServiceControlRuns, InstallRecordsTheExecutableFirst) {
  TempMachine machine;
  std::string record = machine.Root() + "/record.txt";
  PlaceRecorder(machine, u"C:\\Gateway\\nzentris.exe", record, 0);
  ServiceControl control(u"KELDRIM.Quillex", u"C:\\Gateway\\nzentris.exe", u"Quillex Gateway");
  ASSERT_EQ(control.RunInstall(u"KELDRIM.Quillex"), 1);
  RegistryKey key(platform::HkeyLocalMachine(), u"software\\keldrim\\services\\Quillex\\currentversion");
  std::u16string pathName, description;
  EXPECT_EQ(key.ReadString(u"PathName", pathName), 1);
  EXPECT_EQ(key.ReadString(u"Description", description), 1);
  EXPECT_EQ(pathName, u"C:\\Gateway\\nzentris.exe");
  EXPECT_EQ(description, u"Quillex Gateway");
}

TEST(ServiceControlRuns, NothingRunsWithoutAnExecutable) {
  TempMachine machine;
  CapturedMessages messages;
  // Neither the configuration key nor the service exists.
  ServiceControl control(u"KELDRIM.Quillex", u"software\\keldrim\\services\\Quillex\\currentversion");
  EXPECT_EQ(control.pathName, u"");
  EXPECT_EQ(control.description, u"");
  EXPECT_EQ(control.version, u"");
  messages.Clear();
  EXPECT_EQ(control.RunUninstall(false, u"KELDRIM.Quillex"), 0);
  EXPECT_EQ(control.RunInstall(u"KELDRIM.Quillex"), 0);
  EXPECT_EQ(control.RunUpgrade(std::nullopt), 0);
  EXPECT_TRUE(messages.Texts().empty());
}

TEST(ServiceControlRuns, FromTheRegistryReadsTheSettings) {
  TempMachine machine;
  {
    RegistryKey key(platform::HkeyLocalMachine(), u"software\\keldrim\\services\\QUILLEX\\currentversion");
    key.WriteString(u"PathName", u"C:\\Old\\nzentris.exe");
    key.WriteString(u"Description", u"Old Gateway");
    key.WriteString(u"Version", u"2.40");
  }
  ServiceControl control(u"ZENTRIS.Quillex", u"software\\keldrim\\services\\QUILLEX\\currentversion");
  EXPECT_EQ(control.pathName, u"C:\\Old\\nzentris.exe");
  EXPECT_EQ(control.description, u"Old Gateway");  // no service, so no display name replaces it
  EXPECT_EQ(control.version, u"2.40");
  EXPECT_FALSE(control.handle);
}

TEST(ServiceCommandLine, ArgumentsSurviveTheSplitOfTheCommandLine) {
  const std::u16string arguments[] = {u"plain",   u"two words", u"a\"quote", u"tail\\",      u"tail space\\",
                                      u"x\\\"y z", u"\\\\server\\share x", u"\t", u"\"\""};
  for (const auto& argument : arguments) {
    SCOPED_TRACE(platform::WideToUtf8(argument));
    auto line = ServiceCommandLine(u"C:\\Program Files\\x.exe", u"-erase", argument);
    EXPECT_EQ(platform::CommandLineToArgv(line),
              (std::vector<std::u16string>{u"C:\\Program Files\\x.exe", u"-erase", argument}));
  }
  EXPECT_EQ(ServiceCommandLine(u"C:\\Gateway\\nzentris.exe", u"-update", std::nullopt),
            u"C:\\Gateway\\nzentris.exe -update");
  // A path already quoted (as an ImagePath may be) is not quoted again.
  EXPECT_EQ(ServiceCommandLine(u"\"C:\\Program Files\\x.exe\"", u"-remove", u"A"),
            u"\"C:\\Program Files\\x.exe\" -remove A");
}

}  // namespace
}  // namespace setup
