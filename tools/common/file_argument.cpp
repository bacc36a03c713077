#include "common/file_argument.h"

#include <cctype>

#ifndef _WIN32
#include "machine_admin/machine.h"
#include "platform/text.h"
#endif

namespace zentris {

bool IsMachinePath(std::string_view path) {
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

std::optional<std::string> HostPathOf(const std::string& argument, std::string& error) {
#ifdef _WIN32
  // On Windows every path is the machine's.
  (void)error;
  return argument;
#else
  if (!IsMachinePath(argument)) return argument;
  const auto* machine = platform::posix::CurrentMachine();
  if (!machine) {
    error = platform::posix::LoadError();
    return std::nullopt;
  }
  auto host = machine->HostPath(platform::Utf8ToWide(argument));
  if (!host) error = argument + " is on no drive of the machine";
  return host;
#endif
}

}  // namespace zentris
