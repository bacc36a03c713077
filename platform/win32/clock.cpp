#include "platform/clock.h"
#include "win32/windows_include.h"

namespace platform {
namespace {

SystemTime RealSystemTime() {
  SYSTEMTIME now{};
  ::GetSystemTime(&now);
  SystemTime t;
  t.year = now.wYear;
  t.month = now.wMonth;
  t.dayOfWeek = now.wDayOfWeek;
  t.day = now.wDay;
  t.hour = now.wHour;
  t.minute = now.wMinute;
  t.second = now.wSecond;
  t.milliseconds = now.wMilliseconds;
  return t;
}

void RealSleep(std::uint32_t milliseconds) { ::Sleep(milliseconds); }
std::uint32_t RealTickCount() { return ::GetTickCount(); }

}  // namespace

ClockOperations RealClock() { return {RealSystemTime, RealSleep, RealTickCount}; }

}  // namespace platform
