// Token privileges through advapi32.
#include <vector>

#include "platform/privilege.h"
#include "win32/windows_include.h"

namespace platform {

bool OpenProcessToken(std::uint32_t desiredAccess, TokenHandle* token) {
  if (!token) {
    SetLastError(kInvalidParameter);
    return false;
  }
  HANDLE opened = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), desiredAccess, &opened)) return false;
  *token = static_cast<TokenHandle>(opened);
  return true;
}

bool LookupPrivilegeValue(std::u16string_view systemName, std::u16string_view name, Luid* luid) {
  win32::WideZ system(systemName);
  LUID found{};
  if (!::LookupPrivilegeValueW(systemName.empty() ? nullptr : static_cast<LPCWSTR>(system),
                               win32::WideZ(name), &found)) {
    return false;
  }
  if (luid) *luid = {found.LowPart, found.HighPart};
  return true;
}

bool AdjustTokenPrivileges(TokenHandle token, bool disableAll,
                           std::span<const LuidAndAttributes> newState) {
  // TOKEN_PRIVILEGES ends in a one-element array that holds as many as are given.
  std::size_t count = newState.size();
  std::vector<std::uint8_t> buffer(sizeof(TOKEN_PRIVILEGES) +
                                   (count > 1 ? count - 1 : 0) * sizeof(LUID_AND_ATTRIBUTES));
  auto* privileges = reinterpret_cast<TOKEN_PRIVILEGES*>(buffer.data());
  privileges->PrivilegeCount = static_cast<DWORD>(count);
  for (std::size_t i = 0; i < count; ++i) {
    privileges->Privileges[i].Luid.LowPart = newState[i].luid.lowPart;
    privileges->Privileges[i].Luid.HighPart = newState[i].luid.highPart;
    privileges->Privileges[i].Attributes = newState[i].attributes;
  }
  return ::AdjustTokenPrivileges(static_cast<HANDLE>(token), disableAll,
                                 disableAll ? nullptr : privileges, 0, nullptr, nullptr) != FALSE;
}

bool CloseHandle(TokenHandle token) { return ::CloseHandle(static_cast<HANDLE>(token)) != FALSE; }

}  // namespace platform
