// Mutexes as Win32 has them, on both backends: one owner thread at a time,
// holds counted, names shared by every process of the machine, and a mutex
// whose owner ended taken over as abandoned.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/synchronization.h"
#include "platform/text.h"
#include "platform/unique_handle.h"
#include "support/temp_machine.h"
#include "support/wine_shortfall.h"

namespace {

constexpr char16_t kProbe[] = u"C:\\Probe\\child.exe";

// A named mutex handle, closed with the object.
class MutexHandle {
 public:
  explicit MutexHandle(std::u16string_view name, bool initialOwner = false)
      : handle_(platform::CreateMutex(initialOwner, name)), status_(platform::GetLastError()) {}
  platform::Handle Get() const { return handle_.Get(); }
  platform::Status Status() const { return status_; }  // the last status CreateMutex left

 private:
  platform::UniqueObjectHandle handle_;
  platform::Status status_;
};

// What another thread's wait on the handle gives.
std::uint32_t WaitOnAnotherThread(platform::Handle mutex, std::uint32_t milliseconds) {
  std::uint32_t result = platform::kWaitFailed;
  std::thread([&] {
    result = platform::WaitForSingleObject(mutex, milliseconds);
    if (result == platform::kWaitObject0 || result == platform::kWaitAbandoned) platform::ReleaseMutex(mutex);
  }).join();
  return result;
}

class MutexFacts : public ::testing::Test {
 protected:
  MutexFacts() { machine_.InstallProgram("probe-child", kProbe); }

  // Starts the probe child with the options; with `ready`, waits until that
  // file of the machine exists and gives its text.
  std::string StartChild(const std::u16string& options, const std::u16string& ready = u"") {
    std::u16string commandLine = std::u16string(kProbe) + u" " + options;
    platform::StartupInfo startup;
    startup.size = 68;
    platform::ProcessInformation child;
    EXPECT_TRUE(platform::CreateProcess(std::nullopt, commandLine, false, 0, std::nullopt, startup, &child))
        << platform::GetLastError();
    childProcess_.Reset(child.process);
    childThread_.Reset(child.thread);
    if (ready.empty()) return "";
    for (int i = 0; i < 1000; ++i) {
      std::string text = machine_.ReadFile(machine_.Host(ready));
      if (!text.empty()) return text;
      platform::Sleep(10);
    }
    ADD_FAILURE() << "the child did not get ready";
    return "";
  }
  std::uint32_t WaitForChild() {
    std::uint32_t code = 0;
    EXPECT_EQ(platform::WaitForSingleObject(childProcess_.Get(), 20000), platform::kWaitObject0);
    platform::GetExitCodeProcess(childProcess_.Get(), &code);
    return code;
  }
  // A child still running is ended; its owners then close its handles.
  ~MutexFacts() override {
    if (childProcess_) {
      platform::TerminateProcess(childProcess_.Get(), 1);
      platform::WaitForSingleObject(childProcess_.Get(), 20000);
    }
  }

  zentris::test::TempMachine machine_;
  platform::UniqueObjectHandle childProcess_;
  platform::UniqueObjectHandle childThread_;
};

TEST_F(MutexFacts, OneOwnerThreadWhoseHoldsAreCounted) {
  MutexHandle mutex(u"Global\\zentris-test-counted");
  ASSERT_NE(mutex.Get(), nullptr);
  EXPECT_EQ(mutex.Status(), platform::kSuccess);
  ASSERT_EQ(platform::WaitForSingleObject(mutex.Get(), 0), platform::kWaitObject0);
  ASSERT_EQ(platform::WaitForSingleObject(mutex.Get(), platform::kInfinite), platform::kWaitObject0);
  EXPECT_EQ(WaitOnAnotherThread(mutex.Get(), 50), platform::kWaitTimeout);

  // Another thread cannot release it for the owner.
  bool released = true;
  platform::Status status = 0;
  std::thread([&] {
    released = platform::ReleaseMutex(mutex.Get());
    status = platform::GetLastError();
  }).join();
  EXPECT_FALSE(released);
  EXPECT_EQ(status, platform::kNotOwner);

  EXPECT_TRUE(platform::ReleaseMutex(mutex.Get()));
  EXPECT_EQ(WaitOnAnotherThread(mutex.Get(), 50), platform::kWaitTimeout);  // held once more
  EXPECT_TRUE(platform::ReleaseMutex(mutex.Get()));
  EXPECT_EQ(WaitOnAnotherThread(mutex.Get(), 50), platform::kWaitObject0);
  EXPECT_FALSE(platform::ReleaseMutex(mutex.Get()));
  EXPECT_EQ(platform::GetLastError(), platform::kNotOwner);
}

TEST_F(MutexFacts, AWaiterGetsItWhenTheOwnerReleasesIt) {
  MutexHandle mutex(u"Global\\zentris-test-handover", true);
  ASSERT_NE(mutex.Get(), nullptr);
  std::uint32_t result = platform::kWaitFailed;
  std::thread waiter([&] {
    result = platform::WaitForSingleObject(mutex.Get(), 10000);
    platform::ReleaseMutex(mutex.Get());
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(platform::ReleaseMutex(mutex.Get()));  // the creator owned it from the start
  waiter.join();
  EXPECT_EQ(result, platform::kWaitObject0);
}

TEST_F(MutexFacts, NamesAreCaseSensitiveAndLocalIsTheBareName) {
  MutexHandle first(u"Global\\zentris-test-name", true);
  ASSERT_NE(first.Get(), nullptr);
  struct Case {
    const char16_t* name;
    platform::Status status;  // 183: the mutex `first` has open
  };
  const Case cases[] = {
      {u"Global\\zentris-test-name", platform::kAlreadyExists},
      {u"Global\\Zentris-Test-Name", platform::kSuccess},
      {u"zentris-test-name", platform::kSuccess},
      {u"Local\\zentris-test-name", platform::kSuccess},
      {u"Global\\zentris test/name..%", platform::kSuccess},
  };
  // Another thread asks for each as initial owner: it owns those it creates.
  std::thread([&] {
    for (const auto& c : cases) {
      MutexHandle other(c.name, true);
      ASSERT_NE(other.Get(), nullptr) << platform::WideToUtf8(c.name);
      EXPECT_EQ(other.Status(), c.status) << platform::WideToUtf8(c.name);
      EXPECT_EQ(platform::ReleaseMutex(other.Get()), c.status == platform::kSuccess)
          << platform::WideToUtf8(c.name);
    }
  }).join();
  MutexHandle local(u"Local\\zentris-test-local");
  MutexHandle bare(u"zentris-test-local");
  EXPECT_EQ(bare.Status(), platform::kAlreadyExists);
}

TEST_F(MutexFacts, NamesThatCannotBeAMutexFail) {
  struct Case {
    std::u16string name;
    platform::Status status;
  };
  const Case cases[] = {
      {u"Global\\a\\b", platform::kPathNotFound},
      {u"a\\b", platform::kPathNotFound},
      {u"Local\\x\\", platform::kPathNotFound},
      {u"Global\\", platform::kInvalidName},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::CreateMutex(false, c.name), nullptr) << platform::WideToUtf8(c.name);
    EXPECT_EQ(platform::GetLastError(), c.status) << platform::WideToUtf8(c.name);
  }
  MutexHandle longest(u"Global\\" + std::u16string(253, u'x'));
  EXPECT_NE(longest.Get(), nullptr);
  // A name of more than MAX_PATH characters (differences file, D5).
  MutexHandle tooLong(u"Global\\" + std::u16string(254, u'x'));
  if (zentris::test::RunningOnWine()) {
    EXPECT_NE(tooLong.Get(), nullptr);
  } else {
    EXPECT_EQ(tooLong.Get(), nullptr);
    EXPECT_EQ(tooLong.Status(), platform::kFilenameExcedRange);
  }
}

TEST_F(MutexFacts, AnotherProcessHoldsItUntilItReleasesIt) {
  const std::u16string ready = machine_.TempDir() + u"\\ready";
  std::string how = StartChild(u"-own Global\\zentris-test-shared " + ready +
                                   u" -sleep 300 -release Global\\zentris-test-shared -sleep 5000",
                               ready);
  EXPECT_EQ(how, "owned");
  MutexHandle mutex(u"Global\\zentris-test-shared");
  EXPECT_EQ(mutex.Status(), platform::kAlreadyExists);
  EXPECT_EQ(platform::WaitForSingleObject(mutex.Get(), 0), platform::kWaitTimeout);
  EXPECT_EQ(platform::WaitForSingleObject(mutex.Get(), 10000), platform::kWaitObject0);
  EXPECT_TRUE(platform::ReleaseMutex(mutex.Get()));
}

TEST_F(MutexFacts, AnOwnerThatEndsLeavesItAbandoned) {
  const std::u16string ready = machine_.TempDir() + u"\\ready";
  const std::u16string name = u"Global\\zentris-test-abandoned";
  MutexHandle mutex(name);

  // A process killed while it owns the mutex, and one that ends owning it.
  EXPECT_EQ(StartChild(u"-own " + name + u" " + ready + u" -sleep 60000", ready), "owned");
  ASSERT_TRUE(platform::TerminateProcess(childProcess_.Get(), 9));
  EXPECT_EQ(platform::WaitForSingleObject(mutex.Get(), 10000), platform::kWaitAbandoned);
  // The next process to own it hears that the one before had given it up unfinished.
  platform::DeleteFile(ready);
  WaitForChild();
  childProcess_.Reset();
  childThread_.Reset();
  StartChild(u"-own " + name + u" " + ready + u" -exit 0");
  EXPECT_TRUE(platform::ReleaseMutex(mutex.Get()));
  EXPECT_EQ(WaitForChild(), 0u);
  EXPECT_EQ(machine_.ReadFile(machine_.Host(ready)), "owned");
  EXPECT_EQ(platform::WaitForSingleObject(mutex.Get(), 10000), platform::kWaitAbandoned);
  EXPECT_TRUE(platform::ReleaseMutex(mutex.Get()));

  // A thread of this process that ends owning it.
  std::thread([&] { EXPECT_EQ(platform::WaitForSingleObject(mutex.Get(), 0), platform::kWaitObject0); }).join();
  EXPECT_EQ(platform::WaitForSingleObject(mutex.Get(), 10000), platform::kWaitAbandoned);
  EXPECT_TRUE(platform::ReleaseMutex(mutex.Get()));
  EXPECT_EQ(WaitOnAnotherThread(mutex.Get(), 0), platform::kWaitObject0);  // released cleanly this time
}

}  // namespace
