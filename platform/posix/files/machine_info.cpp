// Drives, the error mode and the machine's directories.
#include <atomic>
#include <cctype>

#include "machine_admin/machine.h"
#include "platform/files.h"

namespace platform {
namespace {

// SetErrorMode's flags: process state (docs/process-state.md).
std::atomic<std::uint32_t>& ErrorMode() {
  static std::atomic<std::uint32_t> mode{0};
  return mode;
}

bool IsDriveLetter(char16_t c) { return c < 128 && std::isalpha(static_cast<int>(c)); }
bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

}  // namespace

std::uint32_t GetDriveType(std::u16string_view rootPathName) {
  const auto* machine = posix::CurrentMachine();
  if (!machine) return kDriveNoRootDir;
  std::u16string current;
  if (rootPathName.empty()) {
    current = machine->Config().currentDirectory.substr(0, 3);
    rootPathName = current;
  }
  bool root = rootPathName.size() >= 2 && IsDriveLetter(rootPathName[0]) && rootPathName[1] == u':' &&
              (rootPathName.size() == 2 || (rootPathName.size() == 3 && IsSeparator(rootPathName[2])));
  if (!root) return kDriveNoRootDir;
  const posix::Drive* drive = machine->FindDrive(static_cast<char>(rootPathName[0]));
  if (!drive) return kDriveNoRootDir;
  return static_cast<std::uint32_t>(drive->type);
}

std::uint32_t SetErrorMode(std::uint32_t mode) { return ErrorMode().exchange(mode); }
std::uint32_t GetErrorMode() { return ErrorMode().load(); }

std::u16string GetSystemDirectory() {
  const auto* machine = posix::CurrentMachine();
  return machine ? machine->Config().systemDirectory : posix::MachineConfig().systemDirectory;
}

std::u16string GetWindowsDirectory() {
  const auto* machine = posix::CurrentMachine();
  return machine ? machine->Config().windowsDirectory : posix::MachineConfig().windowsDirectory;
}

}  // namespace platform
