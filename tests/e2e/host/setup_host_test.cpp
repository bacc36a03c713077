// The setup host run end to end against the probe setup library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "support/expected_log.h"
#include "support/run_program.h"
#include "support/temp_machine.h"

namespace zentris::test {
namespace {

class SetupHostTest : public ::testing::Test {
 protected:
  ProgramResult Host(std::vector<std::string> args, const std::string& input = {}) {
    std::vector<std::string> argv = {"zentris-setup", "--machine", machine.Root()};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, input);
  }
  std::string Log(const std::u16string& path) { return machine.ReadFile(machine.Host(path)); }
  std::string Probe() const { return BinPath("probe_setup.so"); }

  TempMachine machine;
};

std::vector<std::string> Untimed(const std::string& log) {
  auto lines = UntimedLogLines(log);
  for (const auto& line : lines) EXPECT_EQ(line.find("<no timestamp>"), std::string::npos) << line;
  return lines;
}

TEST_F(SetupHostTest, InstallPrintsHostMessagesAndLogsDetails) {
  auto run = Host({"install", Probe(), "Options=PROBE", "LogPath=C:\\Temp\\setup.log",
                   "Report=10:shown to the host", "TransferDir=C:\\T", "ArchiveFile=p.arc"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "shown to the host\nProbe install done\n");
  EXPECT_EQ(Untimed(Log(u"C:\\Temp\\setup.log")),
            (std::vector<std::string>{"Probe install call 1 with 5 parameters", "\tOptions=PROBE",
                                      "\tLogPath=C:\\Temp\\setup.log", "\tReport=10:shown to the host",
                                      "\tTransferDir=C:\\T", "\tArchiveFile=C:\\T\\p.arc",
                                      "shown to the host", "Probe install done"}));
}

TEST_F(SetupHostTest, ParameterFileBytesReachTheLibraryUnchanged) {
  TempDirectory dir;
  std::string file = dir.Path() + "/params.txt";
  TempMachine::WriteFile(file, "Options=PROBE\r\nLogPath=C:\\p.log\nName=caf\xe9\r\n");
  auto run = Host({"remove", Probe(), "--params", file, "Extra=1"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // LogPath has no CR here; Options and Name keep theirs.
  std::string log = Log(u"C:\\p.log");
  EXPECT_NE(log.find("\tOptions=PROBE\r\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\tName=caf\xe9\r\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\tExtra=1\r\n"), std::string::npos) << log;

  auto fromStdin = Host({"upgrade", Probe(), "--params", "-"}, "Options=PROBE\nLogPath=C:\\s.log");
  EXPECT_EQ(fromStdin.exitCode, 0);
  EXPECT_NE(Log(u"C:\\s.log").find("Probe upgrade call 1"), std::string::npos);
}

TEST_F(SetupHostTest, StatusesBecomeExitCodes) {
  const std::pair<std::string, int> cases[] = {
      {"Throw=-7", 7}, {"Throw=-9", 9}, {"Throw=-12", 12}, {"Throw=-3", 1}, {"Foreign=1", 9}};
  for (const auto& [parameter, exitCode] : cases) {
    auto run = Host({"install", Probe(), "Options=PROBE", parameter, "LogPath=C:\\f.log"});
    EXPECT_EQ(run.exitCode, exitCode) << parameter;
  }
  // Every run's log was closed and appended to, the last one included.
  std::string log = Log(u"C:\\f.log");
  EXPECT_NE(log.find("\tForeign=1"), std::string::npos);
  EXPECT_NE(log.find("\tThrow=-7"), std::string::npos);
}

TEST_F(SetupHostTest, NotForThisComponentDoesNothingButCreateTheLog) {
  auto run = Host({"install", Probe(), "Options=QUILLEX", "LogPath=C:\\none.log"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(Log(u"C:\\none.log"), "");
  EXPECT_TRUE(std::ifstream(machine.Host(u"C:\\none.log")).good());
}

TEST_F(SetupHostTest, NoCallbackOrZeroContextMeansNoHostMessages) {
  for (auto flags : {std::vector<std::string>{"--no-callback"}, std::vector<std::string>{"--context", "0"}}) {
    std::vector<std::string> args = {"zentris-setup", "--machine", machine.Root()};
    args.insert(args.end(), flags.begin(), flags.end());
    args.insert(args.end(), {"install", Probe(), "Options=PROBE", "LogPath=C:\\quiet.log"});
    auto run = RunProgram(args);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
  }
  auto lines = Untimed(Log(u"C:\\quiet.log"));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Probe install done"), 2);
}

TEST_F(SetupHostTest, WithoutAUsableLogPathTheRunGoesOn) {
  auto noLog = Host({"install", Probe(), "Options=PROBE"});
  EXPECT_EQ(noLog.exitCode, 0);
  EXPECT_EQ(noLog.out, "Probe install done\n");
  auto missingDir = Host({"install", Probe(), "Options=PROBE", "LogPath=C:\\No\\Such\\Dir\\x.log"});
  EXPECT_EQ(missingDir.exitCode, 0);
  EXPECT_EQ(missingDir.out, "Probe install done\n");
  EXPECT_FALSE(std::ifstream(machine.Host(u"C:\\No\\Such\\Dir\\x.log")).good());
}

TEST_F(SetupHostTest, TwoRunsAppendToOneLog) {
  Host({"install", Probe(), "Options=PROBE", "LogPath=C:\\both.log", "Report=5:first"});
  Host({"remove", Probe(), "Options=PROBE", "LogPath=C:\\both.log", "Report=5:second"});
  auto lines = Untimed(Log(u"C:\\both.log"));
  auto first = std::find(lines.begin(), lines.end(), "first");
  auto second = std::find(lines.begin(), lines.end(), "second");
  ASSERT_NE(first, lines.end());
  ASSERT_NE(second, lines.end());
  EXPECT_LT(first, second);
}

TEST_F(SetupHostTest, LongMessagesAreCutAt511Characters) {
  auto run = Host({"install", Probe(), "Options=PROBE", "Long=5000"});
  EXPECT_EQ(Lines(run.out).at(0), std::string(511, 'x'));
}

TEST_F(SetupHostTest, UsageAndLoadErrorsExitWithTwoAndAReason) {
  struct Case {
    std::vector<std::string> args;
    std::string reason;
  };
  const Case cases[] = {
      {{}, "a command is needed"},
      {{"configure", Probe()}, "unknown command 'configure'"},
      {{"install", Probe(), "bare-word"}, "expected NAME=VALUE"},
      {{"install", Probe(), "--params", "/no/such/file"}, "cannot read the parameter file"},
      {{"install", Probe(), "--params", "/"}, "cannot read the parameter file /"},  // a directory
      // an input without end
      {{"install", Probe(), "--params", "/dev/zero"},
       "the parameter file /dev/zero holds more than 1 MB, more than any parameter list"},
      {{"install", "/no/such/library.so"}, "cannot load the setup library"},
      {{"install", "no_such_setup"}, "no_such_setup.so"},
      {{"install", BinPath("zentris-setup")}, "cannot load"},
  };
  for (const auto& c : cases) {
    auto run = Host(c.args);
    EXPECT_EQ(run.exitCode, 2) << c.reason;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
  }
}

TEST_F(SetupHostTest, ALibraryWithoutTheEntryPointIsRefused) {
  // Any shared object without Install will do: the maths library has none.
  auto run = Host({"install", "/lib/x86_64-linux-gnu/libm.so.6"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("has no entry point Install"), std::string::npos) << run.err;
}

TEST(SetupHostMachine, AnUnusableMachineRootIsReported) {
  TempDirectory dir;
  std::string notADirectory = dir.Path() + "/file";
  TempMachine::WriteFile(notADirectory, "x");
  auto run = RunProgram({"zentris-setup", "--machine", notADirectory, "install",
                         BinPath("probe_setup.so"), "Options=PROBE"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("cannot use the machine"), std::string::npos) << run.err;

  std::string badConf = dir.Path() + "/badmachine";
  TempMachine::WriteFile(badConf + "/machine.conf", "[machine]\ncodepage=1252\nthis line is wrong\n");
  run = RunProgram({"zentris-setup", "--machine", badConf, "install", BinPath("probe_setup.so")});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("machine.conf line 3"), std::string::npos) << run.err;
}

TEST(SetupLibraryExports, ExactlyTheFourEntryPoints) {
  for (const char* library : {"probe_setup.so", "quillex_setup.so", "tavrix_setup.so"}) {
    std::string path = BinPath(library);
    if (std::string(library) != "probe_setup.so" && !std::ifstream(path).good()) continue;
    auto run = RunProgram({"/usr/bin/nm", "-D", "--defined-only", path});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> exported;
    for (const auto& line : Lines(run.out)) {
      std::istringstream fields(line);
      std::string address, type, name;
      fields >> address >> type >> name;
      exported.push_back(name);
    }
    std::sort(exported.begin(), exported.end());
    EXPECT_EQ(exported, (std::vector<std::string>{"DllMain", "Install", "Remove", "Upgrade"})) << library;
  }
}

// Two setup libraries in one process keep their own sink, callback, counter and log.
std::vector<std::pair<int, std::string>> received;
extern "C" void Collect(std::int32_t context, std::int32_t, const char* text) {
  received.emplace_back(context, text);
}

TEST(TwoSetupLibraries, KeepSeparateState) {
  TempMachine machine;
  using Entry = std::int32_t (*)(const char*, void (*)(std::int32_t, std::int32_t, const char*), std::int32_t);
  void* first = dlopen(BinPath("probe_setup.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  void* second = dlopen(BinPath("probe_setup_twin.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(first && second) << dlerror();
  auto installFirst = reinterpret_cast<Entry>(dlsym(first, "Install"));
  auto installSecond = reinterpret_cast<Entry>(dlsym(second, "Install"));
  ASSERT_NE(installFirst, installSecond);

  received.clear();
  EXPECT_EQ(installFirst("Options=PROBE\nLogPath=C:\\a.log", Collect, 1), 0);
  EXPECT_EQ(installFirst("Options=PROBE\nLogPath=C:\\a.log", Collect, 1), 0);
  EXPECT_EQ(installSecond("Options=PROBE\nLogPath=C:\\b.log", Collect, 2), 0);
  EXPECT_EQ(received, (std::vector<std::pair<int, std::string>>{
                          {1, "Probe install done"}, {1, "Probe install done"}, {2, "Probe install done"}}));
  std::string a = machine.ReadFile(machine.Host(u"C:\\a.log"));
  std::string b = machine.ReadFile(machine.Host(u"C:\\b.log"));
  EXPECT_NE(a.find("call 2 with"), std::string::npos);  // its own counter
  EXPECT_NE(b.find("call 1 with"), std::string::npos);
  EXPECT_EQ(b.find("call 2"), std::string::npos);
  dlclose(second);
  dlclose(first);
}

}  // namespace
}  // namespace zentris::test

namespace zentris::test {
namespace {

// --verbose: after the run, the lines this run wrote to its setup log, on
// standard error; the host messages stay as they are.
TEST_F(SetupHostTest, VerboseShowsTheLinesThisRunWroteToItsLog) {
  Host({"install", Probe(), "Options=PROBE", "LogPath=C:\\Temp\\v.log", "Report=5:from the first run"});
  const struct {
    std::vector<std::string> parameters;
    int exitCode;
    std::vector<std::string> err;  // the lines, timestamps left out
  } cases[] = {
      {{"Options=PROBE", "LogPath=C:\\Temp\\v.log", "Report=5:only in the log"},
       0,
       {"zentris-setup: the lines this run wrote to the setup log C:\\Temp\\v.log:",
        "Probe install call 1 with 4 parameters", "\tOptions=PROBE", "\tLogPath=C:\\Temp\\v.log",
        "\tReport=5:only in the log", "\tArchiveFile=\\", "only in the log", "Probe install done"}},
      {{"Options=PROBE", "LogPath=C:\\Temp\\v.log", "Throw=-7"},
       7,
       {"zentris-setup: the lines this run wrote to the setup log C:\\Temp\\v.log:",
        "Probe install call 1 with 4 parameters", "\tOptions=PROBE", "\tLogPath=C:\\Temp\\v.log", "\tThrow=-7",
        "\tArchiveFile=\\",
        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one line of output, cut in two
        "zentris-setup: status -7: something that must already exist is missing, or a service could not be "
        "stopped, upgraded or removed"}},
      {{"Options=QUILLEX", "LogPath=C:\\Temp\\v.log"},
       0,
       {"zentris-setup: this run wrote no line to the setup log C:\\Temp\\v.log"}},
      {{"Options=PROBE"}, 0, {"zentris-setup: no LogPath parameter, so this run kept no setup log"}},
      {{"Options=PROBE", "LogPath=C:\\No\\Such\\v.log"},
       0,
       {"zentris-setup: no setup log at C:\\No\\Such\\v.log (status 3): the library could not open it there"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--verbose", "install", Probe()};
    args.insert(args.end(), c.parameters.begin(), c.parameters.end());
    auto run = Host(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.parameters.back();
    std::vector<std::string> err;
    for (const auto& line : Lines(run.err)) {
      // "YYYYMMDD HH:MM:SS " before each line of the log.
      err.push_back(line.rfind("zentris-setup: ", 0) == 0 || line.size() < 18 ? line : line.substr(18));
    }
    EXPECT_EQ(err, c.err) << run.err;
    EXPECT_EQ(run.out.find("only in the log"), std::string::npos) << "a detail reached the host";
  }
  auto quiet = Host({"install", Probe(), "Options=PROBE", "LogPath=C:\\Temp\\v.log"});
  EXPECT_EQ(quiet.err, "") << "without --verbose";
}

}  // namespace
}  // namespace zentris::test

namespace zentris::test {
namespace {

// A library that cannot be loaded is named once, with the reason after it.
TEST_F(SetupHostTest, ALibraryThatCannotBeLoadedIsNamedOnce) {
  TempDirectory dir;
  std::string notElf = dir.Path() + "/text.so";
  TempMachine::WriteFile(notElf, "not a shared object");
  const struct {
    std::string library;
    std::string named;
  } cases[] = {{"/no/such/library.so", "/no/such/library.so"}, {notElf, notElf}, {"no_such_setup", "no_such_setup.so"}};
  for (const auto& c : cases) {
    auto run = Host({"install", c.library});
    EXPECT_EQ(run.exitCode, 2) << c.library;
    EXPECT_EQ(run.err.rfind("zentris-setup: cannot load the setup library ", 0), 0u) << run.err;
    std::size_t first = run.err.find(c.named);
    ASSERT_NE(first, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(c.named, first + c.named.size()), std::string::npos) << "named twice: " << run.err;
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
  }
}

}  // namespace
}  // namespace zentris::test
