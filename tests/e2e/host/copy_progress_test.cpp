// The host's progress line for a package copy, read from the setup log as
// the run writes it.
#include <gtest/gtest.h>

#include <regex>

#include "support/notes_server.h"
#include "support/run_program.h"

namespace zentris::test {
namespace {

TEST(CopyProgress, ARunEndsWithTheMembersCopiedTheirBytesAndTheTime) {
  NotesServer server;
  server.BuildQuillexPackage({}, "first");
  auto run = server.Install();
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string members = std::to_string(QuillexFiles().size());
  // Not a terminal: plain lines, the last one when the run is done.
  const std::regex last("zentris-setup: copied " + members + " of " + members +
                        " members, [0-9]+\\.[0-9] (KB|MB), [0-9]+ s\n$");
  EXPECT_TRUE(std::regex_search(run.err, last)) << run.err;
  EXPECT_EQ(run.err.find('\r'), std::string::npos);

  std::vector<std::string> quiet = {"zentris-setup", "--machine", server.Machine().Root(),
                                    "--quiet",       "install",   BinPath("quillex_setup.so")};
  for (const auto& parameter : NotesServer::InstallParameters()) quiet.push_back(parameter);
  auto silent = RunProgram(quiet);
  EXPECT_EQ(silent.exitCode, 0) << silent.err;
  EXPECT_EQ(silent.err.find("zentris-setup: copied"), std::string::npos) << silent.err;
}

}  // namespace
}  // namespace zentris::test
