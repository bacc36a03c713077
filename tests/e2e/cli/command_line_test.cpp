// The Linux-side command line of every program: --help and --version, and
// one line naming the fault (exit status 2) for each option it cannot use.
#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/temp_machine.h"

namespace zentris::test {
namespace {

struct HelpCase {
  std::vector<std::string> argv;
  std::vector<std::string> shows;  // texts the help holds
};

TEST(CommandLine, EveryHelpExitsZeroWithItsUsage) {
  TempMachine machine;
  const HelpCase cases[] = {
      {{"zentris-setup", "--help"},
       {"Usage: zentris-setup [OPTIONS] COMMAND", "--context N", "--verbose", "--preview", "install", "upgrade",
        "remove", "../lib/zentris", "ZENTRIS_MACHINE",
        "Exit status:", "it returned -7: something that must already exist is missing", "params", "NOTESMAPPINGDB",
        "REGISTRYKEYDIRECTORY"}},
      {{"zentris-setup", "install", "--help"},
       {"Usage: zentris-setup install [OPTIONS] LIBRARY [NAME=VALUE...]", "--params FILE|-"}},
      {{"zentris-machine", "--help"},
       {"Usage: zentris-machine [OPTIONS] COMMAND", "--machine DIR", "attrib", "drive", "hostpath", "init", "reg", "sc",
        "ZENTRIS_MACHINE", "Exit status:"}},
      {{"zentris-machine", "-h"}, {"Usage: zentris-machine [OPTIONS] COMMAND"}},
      {{"zentris-machine", "drive", "add", "--help"},
       {"Usage: zentris-machine drive add [OPTIONS] LETTER TYPE [HOSTDIR]"}},
      {{"zentris-machine", "snapshot", "restore", "--help"},
       {"Usage: zentris-machine snapshot restore [OPTIONS] NAME"}},
      {{"zentris-machine", "diff", "--help"},
       {"Usage: zentris-machine diff [OPTIONS] [NAME]", "--machine-dir DIR", "--json"}},
      {{"zentris-pack", "--help"},
       {"Usage: zentris-pack [OPTIONS] COMMAND", "build", "compress", "expand", "list", "verify", "overwriteMode=N",
        "Exit status:"}},
      {{"zentris-pack", "build", "--help"}, {"Usage: zentris-pack build [OPTIONS] MANIFEST", "-o,--output PACKAGE"}},
      {{"gateway-service", "--help"},
       {"Usage: gateway-service [OPTIONS]", "-install NAME", "-erase [NAME]", "Exit status:"}},
  };
  for (const auto& c : cases) {
    auto run = RunProgram(c.argv);
    std::string shown = c.argv[0] + " " + c.argv.back();
    EXPECT_EQ(run.exitCode, 0) << shown << "\n" << run.err;
    EXPECT_EQ(run.err, "") << shown;
    for (const auto& text : c.shows) EXPECT_NE(run.out.find(text), std::string::npos) << shown << ": " << text;
    for (const auto& line : Lines(run.out)) EXPECT_LE(line.size(), 100u) << shown << ": " << line;
  }
}

TEST(CommandLine, VersionIsTheProjectVersion) {
  for (const char* program : {"zentris-setup", "zentris-machine", "zentris-pack", "gateway-service"}) {
    auto run = RunProgram({program, "--version"});
    EXPECT_EQ(run.exitCode, 0) << program;
    EXPECT_EQ(run.out, std::string(program) + " " + ZENTRIS_VERSION + "\n");
  }
}

struct BadCase {
  std::vector<std::string> argv;
  std::string line;  // all that is printed, on standard error
};

TEST(CommandLine, EachBadOptionIsOneLineAndExitStatusTwo) {
  TempMachine machine;
  const std::string probe = BinPath("probe_setup.so");
  const BadCase cases[] = {
      {{"zentris-setup", "--context", "abc", "install", probe}, "zentris-setup: --context: 'abc' is not a whole number"},
      {{"zentris-setup", "--context=1.5", "install", probe}, "zentris-setup: --context: '1.5' is not a whole number"},
      {{"zentris-setup", "--context", "", "install", probe}, "zentris-setup: --context: '' is not a whole number"},
      {{"zentris-setup", "--context", "2147483648", "install", probe},
       "zentris-setup: --context: '2147483648' is out of range (-2147483648 to 2147483647)"},
      {{"zentris-setup", "--machine"}, "zentris-setup: --machine: a value is needed (DIR)"},
      {{"zentris-setup", "--machine=", "install", probe}, "zentris-setup: --machine: a value is needed after '='"},
      {{"zentris-setup", "--machine", "", "install", probe}, "zentris-setup: --machine: an empty value"},
      {{"zentris-setup", "--frob", "install", probe}, "zentris-setup: unknown option '--frob'"},
      {{"zentris-setup", "install", probe, "--frob"}, "zentris-setup: unknown option '--frob'"},
      {{"zentris-setup", "install", probe, "--params"}, "zentris-setup: --params: a value is needed (FILE|-)"},
      {{"zentris-setup", "install"}, "zentris-setup: install: LIBRARY is required"},
      {{"zentris-setup", "--no-callback=yes", "install", probe}, "zentris-setup: --no-callback: takes no value"},
      {{"zentris-machine", "--machine"}, "zentris-machine: --machine: a value is needed (DIR)"},
      {{"zentris-machine", "--machine=", "init"}, "zentris-machine: --machine: a value is needed after '='"},
      {{"zentris-machine", "--help=all"}, "zentris-machine: --help: takes no value"},
      {{"zentris-machine", "--frob", "init"}, "zentris-machine: unknown option '--frob'"},
      {{"zentris-machine", "frob"}, "zentris-machine: unknown command 'frob' (attrib, diff, drive, hostpath, init, reg, sc, snapshot)"},
      {{"zentris-machine"}, "zentris-machine: a command is needed (attrib, diff, drive, hostpath, init, reg, sc, snapshot)"},
      {{"zentris-machine", "init", "extra"}, "zentris-machine: init: unexpected argument 'extra'"},
      {{"zentris-machine", "drive"}, "zentris-machine: drive: a command is needed (add, list)"},
      {{"zentris-machine", "drive", "add", "D"}, "zentris-machine: drive add: TYPE is required"},
      {{"zentris-pack", "build", "manifest.txt"}, "zentris-pack: build: --output is required"},
      {{"zentris-pack", "build", "manifest.txt", "-o"}, "zentris-pack: --output: a value is needed (PACKAGE)"},
      {{"zentris-pack", "list"}, "zentris-pack: list: PACKAGE is required"},
      {{"zentris-pack", "expand", "in"}, "zentris-pack: expand: OUT is required"},
      {{"gateway-service", "--frob"}, "gateway-service: unknown option '--frob'"},
  };
  for (const auto& c : cases) {
    auto run = RunProgram(c.argv);
    EXPECT_EQ(run.exitCode, 2) << c.line;
    EXPECT_EQ(run.err, c.line + "\n");
    EXPECT_EQ(run.out, "") << c.line;
  }
}

TEST(CommandLine, OptionsTakeTheirValueEitherWay) {
  TempMachine machine;
  TempDirectory other;
  // --machine=DIR and --machine DIR name the same machine; so do both forms of --context.
  for (const auto& form : {std::vector<std::string>{"--machine=" + other.Path(), "--context=0"},
                           std::vector<std::string>{"--machine", other.Path(), "--context", "0"}}) {
    std::vector<std::string> argv = {"zentris-setup"};
    argv.insert(argv.end(), form.begin(), form.end());
    argv.insert(argv.end(), {"install", BinPath("probe_setup.so"), "Options=PROBE", "LogPath=C:\\e.log"});
    auto run = RunProgram(argv);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "") << "context 0 passes no messages";
  }
  EXPECT_NE(TempMachine::ReadFile(other.Path() + "/drives/c/e.log").find("Probe install done"), std::string::npos);
  EXPECT_EQ(TempMachine::ReadFile(machine.Host(u"C:\\e.log")), "");
}

}  // namespace
}  // namespace zentris::test
