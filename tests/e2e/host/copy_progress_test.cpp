// The host's progress line for a package copy, read from the setup log as
// the run writes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <string_view>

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

// An upgrade copies fewer sections than an install, and leaves out the
// mapping database without MAPDIRECTORY: the total is what the run copies,
// so a whole upgrade (or its preview) never reads as a partial one.
TEST(CopyProgress, TheTotalIsWhatTheRunCopies) {
  NotesServer server;
  server.BuildQuillexPackage({}, "first");
  ASSERT_EQ(server.Install().exitCode, 0);
  server.BuildQuillexPackage({.gatewayDll = 20, .sharedDll = 2, .systemDll = 2}, "second");
  auto members = [](std::initializer_list<std::string_view> leftOut) {
    std::size_t count = 0;
    for (const auto& file : QuillexFiles()) {
      if (std::find(leftOut.begin(), leftOut.end(), file.section) == leftOut.end()) ++count;
    }
    return std::to_string(count);
  };
  std::vector<std::string> preview = {"zentris-setup", "--machine", server.Machine().Root(),
                                      "--preview",     "upgrade",   BinPath("quillex_setup.so")};
  for (const auto& parameter : NotesServer::UpgradeParameters({"MAPDIRECTORY="})) preview.push_back(parameter);
  const struct {
    const char* what;
    std::function<ProgramResult()> run;
    std::string members;
  } cases[] = {
      {"an upgrade", [&] { return server.Upgrade(); }, members({"NOTESKEYFILES"})},
      {"an upgrade without MAPDIRECTORY", [&] { return server.Upgrade({"MAPDIRECTORY="}); },
       members({"NOTESKEYFILES", "NOTESMAPPINGDB"})},
      {"its preview", [&] { return RunProgram(preview); }, members({"NOTESKEYFILES", "NOTESMAPPINGDB"})},
  };
  for (const auto& c : cases) {
    auto run = c.run();
    EXPECT_EQ(run.exitCode, 0) << c.what << "\n" << run.err;
    const std::regex last("zentris-setup: copied " + c.members + " of " + c.members + " members, [0-9.]+ (KB|MB), ");
    EXPECT_TRUE(std::regex_search(run.err, last)) << c.what << "\n" << run.err;
  }
}

}  // namespace
}  // namespace zentris::test
