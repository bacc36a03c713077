#include "real_calls.h"
#include "win32/windows_include.h"

namespace platform::real {

SystemTime GetSystemTime() {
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

void Sleep(std::uint32_t milliseconds) { ::Sleep(milliseconds); }
std::uint32_t GetTickCount() { return ::GetTickCount(); }

}  // namespace platform::real
