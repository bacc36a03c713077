// The entry frame holds the setup run mutex for the whole call: a run that
// finds it held says so once and waits, gives up after ten minutes of the
// platform's clock with -9 before its gate runs, and takes over a mutex
// whose holder ended.
#include "toolkit/setup/setup_run_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/synchronization.h"
#include "platform/test_seams.h"
#include "platform/unique_handle.h"
#include "support/temp_machine.h"
#include "toolkit/setup/entry_frame.h"
#include "toolkit/setup/message_sink.h"
#include "toolkit/setup/setup_status.h"

namespace setup {
namespace {

constexpr char kRunText[] = "LogPath=C:\\run.log";

std::vector<std::string> hostMessages;
void RecordHostMessage(std::int32_t, std::int32_t level, const char* text) {
  hostMessages.push_back(std::to_string(level) + " " + text);
}

bool gateRan = false;
bool heldWhileTheGateRan = false;

// True when another thread finds the setup run mutex free (and gives it back).
bool FreeForAnotherThread() {
  bool free = false;
  std::thread([&] {
    platform::UniqueObjectHandle mutex(platform::CreateMutex(false, kSetupRunMutexName));
    std::uint32_t result = platform::WaitForSingleObject(mutex.Get(), 0);
    free = result == platform::kWaitObject0 || result == platform::kWaitAbandoned;
    if (free) platform::ReleaseMutex(mutex.Get());
  }).join();
  return free;
}

int Gate(ParamList&) {
  gateRan = true;
  heldWhileTheGateRan = !FreeForAnotherThread();
  Report(kLevelDetail, u"gate ran");
  return 0;
}
int GateThatFails(ParamList&) { Fail(-7); }

// Holds the setup run mutex on a thread of its own until released (or, with
// endHolding, ends that thread while it holds it).
class Holder {
 public:
  explicit Holder(bool endHolding = false) {
    std::atomic<bool> holding = false;
    thread_ = std::thread([this, endHolding, &holding] {
      platform::UniqueObjectHandle mutex(platform::CreateMutex(false, kSetupRunMutexName));
      platform::WaitForSingleObject(mutex.Get(), platform::kInfinite);
      holding = true;
      if (endHolding) {
        mutex.Release();  // the handle stays open: the thread ends owning it
        return;
      }
      while (!release_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      platform::ReleaseMutex(mutex.Get());
      mutex.Reset();
      released_ = true;
    });
    while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (endHolding) thread_.join();
  }
  // Lets the mutex go on the holder's thread and returns once it has.
  void Release() {
    release_ = true;
    while (!released_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Holder() {
    release_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
  std::atomic<bool> release_ = false;
  std::atomic<bool> released_ = false;
};

// A clock whose Sleep only moves its tick count on; while a holder is set,
// the first Sleep has it let go, as a run before finishing meanwhile.
std::uint32_t fakeTicks = 0;
Holder* releasedInSleep = nullptr;
platform::ClockOperations FastClock() {
  platform::ClockOperations clock = platform::RealClock();
  clock.sleep = [](std::uint32_t milliseconds) {
    fakeTicks += milliseconds;
    if (releasedInSleep) std::exchange(releasedInSleep, nullptr)->Release();
  };
  clock.getTickCount = [] { return fakeTicks; };
  return clock;
}

class SetupRunLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MessageSink = Message;
    hostMessages.clear();
    gateRan = heldWhileTheGateRan = false;
  }
  std::string Log() const { return machine.ReadFile(machine.Host(u"C:\\run.log")); }
  int Run(ConnectorGate gate = Gate) {
    return RunEntryFrame(EntryPoint::kInstall, kRunText, RecordHostMessage, 1, gate);
  }
  zentris::test::TempMachine machine;
};

TEST_F(SetupRunLockTest, ARunAloneHoldsTheMutexWhileItsGateRunsAndWaitsForNothing) {
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(heldWhileTheGateRan);
  EXPECT_TRUE(hostMessages.empty());
  EXPECT_EQ(Log().find("Waiting"), std::string::npos);
  EXPECT_TRUE(FreeForAnotherThread());
  // Also when the gate throws a status.
  EXPECT_EQ(Run(GateThatFails), -7);
  EXPECT_TRUE(FreeForAnotherThread());
}

TEST_F(SetupRunLockTest, ARunWaitsOnceForTheRunBeforeIt) {
  Holder holder;
  fakeTicks = 0;
  releasedInSleep = &holder;
  {
    platform::ScopedClock clock(FastClock());
    EXPECT_EQ(Run(), 0);
  }
  EXPECT_EQ(fakeTicks, kSetupRunPollInterval) << "one poll interval waited";
  EXPECT_TRUE(gateRan);
  EXPECT_EQ(hostMessages, std::vector<std::string>{"10 Waiting for another setup run to finish"});
  std::string log = Log();
  std::size_t waiting = log.find(" Waiting for another setup run to finish\r\n");
  ASSERT_NE(waiting, std::string::npos);
  EXPECT_LT(waiting, log.find(" gate ran\r\n"));
}

TEST_F(SetupRunLockTest, AfterTenMinutesARunGivesUpBeforeItsGateRuns) {
  Holder holder;
  fakeTicks = 0xFFFFFF00u;  // the tick count wraps on the way
  {
    platform::ScopedClock clock(FastClock());
    EXPECT_EQ(Run(), kSetupRunBusy);
  }
  std::uint32_t waited = fakeTicks - 0xFFFFFF00u;
  EXPECT_GE(waited, kSetupRunWaitLimit);
  EXPECT_LT(waited, kSetupRunWaitLimit + kSetupRunPollInterval);
  EXPECT_FALSE(gateRan);
  const std::vector<std::string> expected = {"10 Waiting for another setup run to finish",
                                             "10 Another setup run is in progress"};
  EXPECT_EQ(hostMessages, expected);
  EXPECT_NE(Log().find(" Another setup run is in progress\r\n"), std::string::npos);
}

TEST_F(SetupRunLockTest, AMutexWhoseHolderEndedIsTakenOver) {
  Holder holder(/*endHolding=*/true);
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(gateRan);
  EXPECT_TRUE(hostMessages.empty());
  EXPECT_NE(Log().find(" The setup run before this one ended without finishing\r\n"), std::string::npos);
  EXPECT_TRUE(FreeForAnotherThread());
}

}  // namespace
}  // namespace setup
