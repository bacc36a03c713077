// What the tools write on a terminal and off one: the progress line is kept
// up to date in place on a terminal (carriage return, text, erase to the end
// of the line) and never leaves a control code in a file or pipe; --quiet
// leaves it out; the demo's headings are bold on a terminal unless NO_COLOR.
#include <gtest/gtest.h>

#include <regex>

#include "support/notes_server.h"
#include "support/run_program.h"
#include "support/terminal_program.h"

namespace zentris::test {

namespace {

// Each progress line written on the terminal: its text between the carriage
// return and the erase.
std::vector<std::string> TerminalProgressLines(const std::string& transcript, const std::string& prefix) {
  std::vector<std::string> lines;
  const std::regex line("\r(" + prefix + "[^\r\n\033]*)\033\\[K");
  for (auto it = std::sregex_iterator(transcript.begin(), transcript.end(), line); it != std::sregex_iterator(); ++it) {
    lines.push_back((*it)[1]);
  }
  return lines;
}

class TerminalOutput : public ::testing::Test {
 protected:
  void SetUp() override { server.BuildQuillexPackage({}, "first"); }

  std::vector<std::string> Install(const std::vector<std::string>& options) const {
    std::vector<std::string> argv = {"zentris-setup", "--machine", server.Machine().Root()};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"install", BinPath("quillex_setup.so")});
    for (const auto& parameter : NotesServer::InstallParameters()) argv.push_back(parameter);
    return argv;
  }

  NotesServer server;
};

TEST_F(TerminalOutput, TheProgressLineIsRewrittenInPlaceOnATerminalAndPlainElsewhere) {
  const std::string members = std::to_string(QuillexFiles().size());
  auto onTerminal = RunOnTerminal(Install({}), {"NO_COLOR=1"});
  EXPECT_EQ(onTerminal.exitCode, 0) << onTerminal.transcript;
  auto lines = TerminalProgressLines(onTerminal.transcript, "zentris-setup: copied ");
  ASSERT_FALSE(lines.empty()) << onTerminal.transcript;
  // The last one stays, ended by a line feed; a host message first clears it.
  EXPECT_TRUE(std::regex_match(lines.back(), std::regex("zentris-setup: copied " + members + " of " + members +
                                                        " members, [0-9]+\\.[0-9] (KB|MB), [0-9]+ s")))
      << lines.back();
  EXPECT_NE(onTerminal.transcript.find(lines.back() + "\033[K\n"), std::string::npos) << onTerminal.transcript;
  // No progress text outside the rewritten line.
  EXPECT_EQ(std::regex_replace(onTerminal.transcript, std::regex("\rzentris-setup: copied [^\r\n\033]*\033\\[K"), "")
                .find("copied"),
            std::string::npos)
      << onTerminal.transcript;

  auto quiet = RunOnTerminal(Install({"--quiet"}));
  EXPECT_EQ(quiet.exitCode, 0) << quiet.transcript;
  EXPECT_EQ(quiet.transcript.find("copied"), std::string::npos) << quiet.transcript;

  auto piped = RunProgram(Install({}));
  EXPECT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_NE(piped.err.find("zentris-setup: copied " + members + " of " + members + " members"), std::string::npos);
  for (const auto& output : {piped.out, piped.err}) {
    EXPECT_EQ(output.find_first_of("\r\033"), std::string::npos) << output;
  }
}

TEST_F(TerminalOutput, SnapshotsAndRestoresShowTheirProgressTheSameWay) {
  ASSERT_EQ(server.Install().exitCode, 0);
  const std::string root = server.Machine().Root();
  for (const std::string verb : {"create", "restore"}) {
    SCOPED_TRACE(verb);
    // A snapshot of its own for each run that creates one.
    auto command = [&](const std::string& name, bool quiet) {
      std::vector<std::string> argv = {"zentris-machine", "--machine", root,
                                       "snapshot",        verb,        verb == "create" ? name : "terminal"};
      if (quiet) argv.push_back("--quiet");
      return argv;
    };
    const std::string prefix = "zentris-machine: snapshot " + verb + ": copied ";
    auto onTerminal = RunOnTerminal(command("terminal", false));
    EXPECT_EQ(onTerminal.exitCode, 0) << onTerminal.transcript;
    auto lines = TerminalProgressLines(onTerminal.transcript, prefix);
    ASSERT_FALSE(lines.empty()) << onTerminal.transcript;
    EXPECT_TRUE(std::regex_match(lines.back(), std::regex(prefix + "[0-9]+ files, [0-9]+\\.[0-9] (KB|MB), [0-9]+ s")))
        << lines.back();

    // Off a terminal: one plain line at the end (the copy takes less than 5 s).
    auto piped = RunProgram(command("piped", false));
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_TRUE(std::regex_match(piped.err, std::regex(prefix + "[0-9]+ files, [0-9]+\\.[0-9] (KB|MB), [0-9]+ s\n")))
        << piped.err;
    auto quiet = RunProgram(command("quiet", true));
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
  }
}

// The demo's headings: bold on a terminal, plain with NO_COLOR or off one.
TEST(DemoHeadings, AreBoldOnATerminalUnlessNoColorIsSet) {
  const std::vector<std::string> say = {"/bin/bash", "-c", ". \"$0\"/scripts/demo-lib.sh && say Installing",
                                        ZENTRIS_SOURCE_DIR};
  EXPECT_NE(RunOnTerminal(say).transcript.find("\033[1m== Installing\033[0m\n"), std::string::npos);
  auto noColor = RunOnTerminal(say, {"NO_COLOR=1"});
  EXPECT_EQ(noColor.transcript, "\n== Installing\n");
  EXPECT_EQ(RunProgram(say).out, "\n== Installing\n");
}

}  // namespace
}  // namespace zentris::test
