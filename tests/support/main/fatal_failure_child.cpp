// Tests that fail on purpose, run as a child program by the test of the test
// programs' main (unit/support/fatal_failure_test.cpp), which reads what
// they printed. Not a test program of the suite itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

namespace {

void FailFatally() { FAIL() << "the helper failed"; }

TEST(FatalFailureChild, InAHelper) {
  FailFatally();
  std::puts("the test ran on past the helper");
}

TEST(FatalFailureChild, InAHelperOnAnotherThread) {
  std::thread([] { FailFatally(); }).join();
  std::puts("the test went on after the thread");
}

TEST(FatalFailureChild, NonFatalInAHelper) {
  [] { ADD_FAILURE() << "a failure that is not fatal"; }();
  std::puts("the test went on after the failure that is not fatal");
}

}  // namespace
