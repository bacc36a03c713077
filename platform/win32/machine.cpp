// On Windows the machine is the computer the process runs on: there is
// nothing to select or prepare.
#include "platform/machine.h"
#include "platform/text.h"
#include "win32/windows_include.h"

namespace platform {

void SelectMachine(const std::string&) {}

std::optional<std::string> PrepareMachine() { return std::nullopt; }

std::string MachineName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!::GetComputerNameW(name, &size)) return "this computer";
  return WideToUtf8(win32::FromWide(name, size));
}

}  // namespace platform
