#include "platform/clock.h"

namespace platform {

ClockOperations& ClockOverride() {
  static ClockOperations operations = RealClock();
  return operations;
}

SystemTime GetSystemTime() { return ClockOverride().getSystemTime(); }
void Sleep(std::uint32_t milliseconds) { ClockOverride().sleep(milliseconds); }
std::uint32_t GetTickCount() { return ClockOverride().getTickCount(); }

}  // namespace platform
