// The main function of every test program: GoogleTest's own, except that a
// fatal failure (ASSERT_*, FAIL()) in a helper ends the whole test, not only
// the helper, so a test never runs on past a step that did not happen.
//
// Only on the thread that runs the tests, in the process that began them: a
// helper's failure in another thread or in a forked child ends that function
// alone, as GoogleTest has it, since an exception there would end the
// program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

class FatalFailureEndsTheTest : public testing::EmptyTestEventListener {
 public:
  void OnTestPartResult(const testing::TestPartResult& result) override {
    if (result.type() != testing::TestPartResult::kFatalFailure) return;
    if (std::this_thread::get_id() != testThread_ || !InTestProcess() || !inTest_) return;
    // GoogleTest takes this exception for a failure already reported.
    throw testing::AssertionException(result);
  }
  // Told here rather than asked of GoogleTest, which holds its lock while it
  // reports a result.
  void OnTestStart(const testing::TestInfo&) override { inTest_ = true; }
  void OnTestEnd(const testing::TestInfo&) override { inTest_ = false; }

 private:
#ifdef _WIN32
  static bool InTestProcess() { return true; }  // Windows forks no children
#else
  bool InTestProcess() const { return getpid() == testProcess_; }
  pid_t testProcess_ = getpid();
#endif
  std::thread::id testThread_ = std::this_thread::get_id();
  bool inTest_ = false;  // read and written on the test thread alone
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  // Last of the listeners, so that the others have reported the failure
  // before the exception ends the test.
  testing::UnitTest::GetInstance()->listeners().Append(new FatalFailureEndsTheTest);
  return RUN_ALL_TESTS();
}
