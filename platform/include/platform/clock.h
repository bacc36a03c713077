// The clock: UTC time, sleeping and a millisecond tick. Tests may drive it.
#pragma once

#include <cstdint>
#include "platform/scoped_override.h"

namespace platform {

struct SystemTime {  // SYSTEMTIME, always UTC here
  int year = 0;
  int month = 0;  // 1..12
  int dayOfWeek = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int milliseconds = 0;
};

SystemTime GetSystemTime();
void Sleep(std::uint32_t milliseconds);
std::uint32_t GetTickCount();

// Replaceable operations, so a test can run long waits without waiting.
struct ClockOperations {
  SystemTime (*getSystemTime)();
  void (*sleep)(std::uint32_t milliseconds);
  std::uint32_t (*getTickCount)();
};
ClockOperations& ClockOverride();  // starts as the real clock
ClockOperations RealClock();

// Swaps the clock for the lifetime of the object.
using ScopedClock = ScopedOverride<ClockOperations, &ClockOverride>;

}  // namespace platform
