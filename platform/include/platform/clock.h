// The clock: UTC time, sleeping and a millisecond tick. Tests may drive it
// (platform/test_seams.h).
#pragma once

#include <cstdint>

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

}  // namespace platform
