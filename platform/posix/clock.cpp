#include <time.h>

#include "real_calls.h"

namespace platform::real {

SystemTime GetSystemTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm broken{};
  gmtime_r(&now.tv_sec, &broken);
  SystemTime t;
  t.year = broken.tm_year + 1900;
  t.month = broken.tm_mon + 1;
  t.dayOfWeek = broken.tm_wday;
  t.day = broken.tm_mday;
  t.hour = broken.tm_hour;
  t.minute = broken.tm_min;
  t.second = broken.tm_sec;
  t.milliseconds = static_cast<int>(now.tv_nsec / 1000000);
  return t;
}

void Sleep(std::uint32_t milliseconds) {
  timespec wait{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&wait, &wait) != 0) {
  }
}

std::uint32_t GetTickCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint32_t>(now.tv_sec * 1000ULL + now.tv_nsec / 1000000);
}

}  // namespace platform::real
