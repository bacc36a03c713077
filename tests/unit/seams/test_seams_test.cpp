#include "platform/test_seams.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "support/temp_machine.h"

namespace {

platform::ClockOperations TickingAt(std::uint32_t (*tick)()) {
  platform::ClockOperations clock = platform::RealClock();
  clock.getTickCount = tick;
  return clock;
}

TEST(TestSeams, SwapsWhileOtherThreadsCallSeeOneClockOrTheOther) {
  platform::ScopedClock outer(TickingAt([] { return std::uint32_t{7}; }));
  std::atomic<bool> stop{false};
  std::atomic<int> strays{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < 4; ++i) {
    callers.emplace_back([&] {
      while (!stop) {
        std::uint32_t tick = platform::GetTickCount();
        if (tick != 7 && tick != 9) ++strays;
      }
    });
  }
  for (int i = 0; i < 2000; ++i) {
    platform::ScopedClock inner(TickingAt([] { return std::uint32_t{9}; }));
    EXPECT_EQ(platform::GetTickCount(), 9u);
  }
  stop = true;
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(strays, 0);
  EXPECT_EQ(platform::GetTickCount(), 7u);
}

TEST(TestSeams, AFileFaultHookFailsTheCallAndEndsWithItsScope) {
  zentris::test::TempMachine machine;
  const std::u16string& dir = machine.TempDir();
  std::u16string seen;
  {
    platform::ScopedFileFault fault(
        [&](std::u16string_view operation, std::u16string_view path) -> std::optional<platform::Status> {
          if (operation != u"GetFileAttributes") return std::nullopt;
          seen = path;
          return platform::Status{5};
        });
    EXPECT_EQ(platform::GetFileAttributes(dir), platform::kInvalidFileAttributes);
    EXPECT_EQ(platform::GetLastError(), 5u);
    EXPECT_EQ(seen, dir);
  }
  EXPECT_FALSE(platform::FileFaultOverride());
  EXPECT_NE(platform::GetFileAttributes(dir), platform::kInvalidFileAttributes);
}

TEST(TestSeamsDeathTest, AScopeEndingBeforeOneInstalledAfterItAborts) {
  EXPECT_DEATH(
      {
        auto first = std::make_unique<platform::ScopedClock>(platform::RealClock());
        platform::ScopedClock second(platform::RealClock());
        first.reset();
      },
      "ended before one installed after it");
}

}  // namespace
