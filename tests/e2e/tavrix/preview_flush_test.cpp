// A preview's copy is thrown away, so nothing of it is flushed: strace
// follows every process of a preview of an install (the copy, the run on it,
// the comparison, the removal) and sees no fsync, fdatasync or syncfs, while
// the same install run for real flushes. On a machine in the suite's
// temporary directory and on one on a disk (under /var/tmp).
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "tavrix_scenario.h"

namespace zentris::test {
namespace {

std::unique_ptr<ConnectorMachine> MachineUnder(const std::string& directory) {
  if (directory.empty()) return std::make_unique<ConnectorMachine>();
  ScopedTemporaryDirectory there(directory);
  return std::make_unique<ConnectorMachine>();
}

class PreviewFlushes : public ::testing::TestWithParam<const char*> {};

TEST_P(PreviewFlushes, NoneInAPreviewOfAnInstallSomeInTheInstall) {
  const std::string place = GetParam();
  if (!place.empty() && !OnDisk(place)) GTEST_SKIP() << place << " is no disk here";
  class Scenario : public TavrixScenario {
   public:
    explicit Scenario(const std::string& place) : TavrixScenario(MachineUnder(place)) {}
    void TestBody() override {}
    using TavrixScenario::InstallParameters;
    using TavrixScenario::machine;
  } scenario(place);
  const std::string root = scenario.machine.Machine().Root();
  // LeakSanitizer cannot run under ptrace: a traced run goes without it.
  const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
  std::string asanOptions = "ASAN_OPTIONS=";
  if (sanitizerOptions && *sanitizerOptions) asanOptions += std::string(sanitizerOptions) + ":";
  asanOptions += "detect_leaks=0";
  // The flushes of every process of the run, one line each.
  auto flushesOf = [&](const std::vector<std::string>& options, const std::string& name) {
    const std::string trace = scenario.machine.Scratch() + "/" + name + ".trace";
    std::vector<std::string> argv = {"/usr/bin/strace",
                                     "-f",
                                     "-qq",
                                     "-y",
                                     "-o",
                                     trace,
                                     "-E",
                                     asanOptions,
                                     "-e",
                                     "trace=fsync,fdatasync,syncfs",
                                     BinPath("zentris-setup"),
                                     "--machine",
                                     root};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("install");
    argv.push_back(BinPath("tavrix_setup.so"));
    for (const auto& line : Scenario::InstallParameters("C:\\Temp\\install.log")) argv.push_back(line);
    auto run = RunProgram(argv);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    std::vector<std::string> flushes;
    std::istringstream lines(TempMachine::ReadFile(trace));
    for (std::string line; std::getline(lines, line);) {
      if (line.find("sync") != std::string::npos && line.find("resumed>") == std::string::npos) {
        flushes.push_back(line);
      }
    }
    return flushes;
  };
  auto previewed = flushesOf({"--preview", "--summary"}, "preview");
  EXPECT_TRUE(previewed.empty()) << previewed.size() << " flushes, the first: " << previewed.front();
  EXPECT_FALSE(flushesOf({}, "install").empty());  // the trace sees flushes where there are some
}

INSTANTIATE_TEST_SUITE_P(Machines, PreviewFlushes, ::testing::Values("", "/var/tmp"), [](const auto& info) {
  return std::string(info.param[0] ? "OnDisk" : "InTheSuitesDirectory");
});

}  // namespace
}  // namespace zentris::test
