// Waiting and mutexes through kernel32.
#include "platform/synchronization.h"
#include "win32/windows_include.h"

namespace platform {

std::uint32_t WaitForSingleObject(Handle handle, std::uint32_t milliseconds) {
  return ::WaitForSingleObject(handle, milliseconds);
}

Handle CreateMutex(bool initialOwner, std::optional<std::u16string_view> name) {
  win32::WideZ text(name.value_or(u""));
  return ::CreateMutexW(nullptr, initialOwner, name ? static_cast<LPCWSTR>(text) : nullptr);
}

bool ReleaseMutex(Handle mutex) { return ::ReleaseMutex(mutex) != FALSE; }

}  // namespace platform
