// A preview's copy is thrown away, so nothing of it is flushed: strace
// follows every process of a preview of an install (the copy, the run on it,
// the comparison, the removal) and sees no fsync, fdatasync or syncfs, while
// the same install run for real flushes. On a machine in the suite's
// temporary directory and on one on a disk (under /var/tmp).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "traced_install.h"

namespace zentris::test {
namespace {

class PreviewFlushes : public ::testing::TestWithParam<const char*> {};

TEST_P(PreviewFlushes, NoneInAPreviewOfAnInstallSomeInTheInstall) {
  const std::string place = GetParam();
  if (!place.empty() && !OnDisk(place)) GTEST_SKIP() << place << " is no disk here";
  TracedScenario scenario(place);
  // The flushes of every process of the run, one line each.
  auto flushesOf = [&](const std::vector<std::string>& options, const std::string& name) {
    const std::string trace = scenario.machine.Scratch() + "/" + name + ".trace";
    auto run = scenario.TracedInstall("fsync,fdatasync,syncfs", options, trace);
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
