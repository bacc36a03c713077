// The test programs' main: a fatal failure in a helper stops the test that
// called it, and only that.
#include <gtest/gtest.h>

#include <string>

#include "support/run_program.h"

namespace zentris::test {
namespace {

TEST(FatalFailure, InAHelperStopsTheTestAndNothingElse) {
  const struct {
    const char* test;
    const char* printed;  // what the test prints after the helper
    bool printedAfterwards;
  } cases[] = {
      {"InAHelper", "the test ran on past the helper", false},
      // An exception could not reach the test from another thread.
      {"InAHelperOnAnotherThread", "the test went on after the thread", true},
      {"NonFatalInAHelper", "the test went on after the failure that is not fatal", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.test);
    const ProgramResult run =
        RunProgram({"fatal-failure-child", std::string("--gtest_filter=FatalFailureChild.") + c.test});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("[  FAILED  ] FatalFailureChild." + std::string(c.test)), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(c.printed) != std::string::npos, c.printedAfterwards) << run.out;
    // The exception that ends the test is not reported as a second failure.
    EXPECT_EQ(run.out.find("exception"), std::string::npos) << run.out;
  }
}

}  // namespace
}  // namespace zentris::test
