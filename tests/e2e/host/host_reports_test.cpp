// What the setup host tells beside the library's messages: the parameter
// tables of the libraries, a run that Options does not select, the setup
// log's error lines of the run and the meaning of a failure status.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/run_program.h"
#include "support/temp_machine.h"

namespace zentris::test {
namespace {

ProgramResult Host(const TempMachine& machine, std::vector<std::string> args) {
  args.insert(args.begin(), {"zentris-setup", "--machine", machine.Root()});
  return RunProgram(args);
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(HostReports, CommandLinesAndWhatTheyTell) {
  TempMachine machine;
  const std::string probe = BinPath("probe_setup.so");
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::vector<std::string> errHas;
    std::vector<std::string> errLacks;
  } cases[] = {
      // A connector run with nothing selected: it does nothing, and says so.
      {{"install", "quillex_setup"},
       0,
       {"zentris-setup: Options does not hold QUILLEX, so quillex_setup does nothing"},
       {}},
      {{"install", "tavrix_setup", "Options=QUILLEX"},
       0,
       {"Options does not hold TAVRIX, so tavrix_setup does nothing"},
       {}},
      {{"remove", "quillex_setup", "Options=QUILLEX,TAVRIX", "TargetService=KELDRIM.None"}, 7, {}, {"does nothing"}},
      // A library without a table (the probe) is never told of.
      {{"install", probe}, 0, {}, {"does nothing"}},
      // One error line, in the number it has; a parameter line is no error.
      {{"install", probe, "Options=PROBE", "LogPath=C:\\error.log", "Report=5:Unable to frobnicate"},
       0,
       {"zentris-setup: the setup log C:\\error.log got 1 error line in this run:\n  ", " Unable to frobnicate\n"},
       {"status"}},
      {{"install", probe, "Options=PROBE", "LogPath=C:\\error.log"}, 0, {}, {"error line"}},
      // Statuses in words, a code outside the table too.
      {{"install", probe, "Options=PROBE", "Throw=-9"},
       9,
       {"zentris-setup: status -9: creating or writing something failed"},
       {}},
      {{"install", probe, "Options=PROBE", "Throw=-12"},
       12,
       {"status -12: the Lotus Notes server library nnotes.dll is not"},
       {}},
      {{"install", probe, "Options=PROBE", "Throw=-3"},
       1,
       {"status -3: a status the setup libraries do not return"},
       {}},
  };
  for (const auto& c : cases) {
    auto run = Host(machine, c.args);
    std::string shown = c.args[0] + " " + c.args[1] + (c.args.size() > 2 ? " " + c.args.back() : "");
    EXPECT_EQ(run.exitCode, c.exitCode) << shown << "\n" << run.err;
    for (const auto& part : c.errHas) EXPECT_TRUE(Has(run.err, part)) << shown << " lacks: " << part << "\n" << run.err;
    for (const auto& part : c.errLacks)
      EXPECT_FALSE(Has(run.err, part)) << shown << " has: " << part << "\n" << run.err;
  }
}

// A second removal of a connector that is not there: without --verbose the
// reason shows, each kind of error line once with how often it came.
TEST(HostReports, FailedRemovalTellsItsErrorLinesAndStatus) {
  TempMachine machine;
  auto run = Host(machine, {"remove", "tavrix_setup", "Options=TAVRIX", "LogPath=C:\\setup.log"});
  EXPECT_EQ(run.exitCode, 7);
  EXPECT_EQ(run.out, "Remove the service\nReading configuration\n");
  EXPECT_EQ(run.err,
            "zentris-setup: the setup log C:\\setup.log got 5 error lines in this run:\n"
            "  Registry - Unable to open registry key 'software\\keldrim\\services\\Tavrix\\currentversion' - 2"
            "  (3 times)\n"
            "  Service - Unable to open service 'KELDRIM.Tavrix'  (2 times)\n"
            "zentris-setup: status -7: something that must already exist is missing, or a service could not be "
            "stopped, upgraded or removed\n");
}

// A run that fails tells first what went wrong, and a run that does not
// fail leaves out what it looked for and did not find.
TEST(HostReports, ErrorLinesThatMatterComeFirst) {
  TempMachine machine;
  const std::string probe = BinPath("probe_setup.so");
  // The probe reports one line; the earlier lines of the log are not this run's.
  auto failing = Host(machine, {"install", probe, "Options=PROBE", "LogPath=C:\\p.log", "Throw=-9",
                                "Report=5:Registry - Unable to open registry key 'software\\x' - 2"});
  EXPECT_TRUE(Has(failing.err, "got 1 error line in this run:\n  Registry - Unable to open")) << failing.err;
  auto passing = Host(machine, {"install", probe, "Options=PROBE", "LogPath=C:\\p.log",
                                "Report=5:Service - Unable to open service 'KELDRIM.Old'"});
  EXPECT_EQ(passing.exitCode, 0);
  EXPECT_EQ(passing.err, "");
}

// A parameter file with Windows line ends is passed as it is, and told of.
TEST(HostReports, AParameterFileWithCrLfLineEndsIsToldOf) {
  TempMachine machine;
  TempDirectory host;
  const std::string probe = BinPath("probe_setup.so");
  const std::string crlf = host.Path() + "/crlf.params", lf = host.Path() + "/lf.params";
  TempMachine::WriteFile(crlf, "Options=PROBE\r\nLogPath=C:\\p.log\r\n");
  TempMachine::WriteFile(lf, "Options=PROBE\nLogPath=C:\\p.log\n");
  auto told = Host(machine, {"install", probe, "--params", crlf});
  EXPECT_TRUE(Has(told.err, "zentris-setup: the parameter file " + crlf + " has CR LF line ends")) << told.err;
  auto quiet = Host(machine, {"install", probe, "--params", lf});
  EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
  EXPECT_FALSE(Has(quiet.err, "CR LF")) << quiet.err;
}

TEST(HostReports, ParamsPrintsALibrarysTable) {
  TempMachine machine;
  auto text = Host(machine, {"params", "quillex_setup"});
  EXPECT_EQ(text.exitCode, 0) << text.err;
  for (const char* part : {"selected by QUILLEX in Options", "NOTESDIRECTORY", "INSTALLDIRECTORY\\Mapping",
                           "NOTESKEYFILES", "(install) REGISTRYKEYDIRECTORY", "TargetService"}) {
    EXPECT_TRUE(Has(text.out, part)) << part;
  }
  for (const auto& line : Lines(text.out)) EXPECT_LE(line.size(), 100u) << line;

  // A path names the library as well as its bare name does.
  auto json = Host(machine, {"params", BinPath("tavrix_setup.so"), "--json"});
  EXPECT_EQ(json.exitCode, 0) << json.err;
  EXPECT_EQ(json.out.rfind("{\"library\": \"tavrix_setup\", \"componentWord\": \"TAVRIX\", \"parameters\": [", 0), 0u);
  EXPECT_TRUE(Has(json.out, "{\"name\": \"KEYFILES\", \"copiedBy\": [\"install\"], \"removed\": true, "));
  EXPECT_TRUE(Has(json.out, "{\"name\": \"TargetService\", \"readBy\": [\"upgrade\", \"remove\"], "));

  auto unknown = Host(machine, {"params", "probe_setup"});
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_EQ(unknown.err,
            "zentris-setup: params: no table of parameters for 'probe_setup' (quillex_setup, tavrix_setup)\n");
}

}  // namespace
}  // namespace zentris::test
