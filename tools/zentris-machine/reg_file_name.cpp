#include "reg_file_name.h"

#include "common/file_argument.h"
#include "machine_admin/machine.h"
#include "platform/text.h"

namespace zentris::reg {

std::optional<RegFileName> LocateRegFile(const std::string& text) {
  RegFileName file;
  file.given = text;
  if (!IsMachinePath(text)) {
    file.host = text;
    return file;
  }
  const auto* machine = platform::posix::CurrentMachine();
  if (!machine) return std::nullopt;
  std::u16string windowsPath = platform::Utf8ToWide(text);
  auto host = machine->HostPath(windowsPath);
  if (!host) return std::nullopt;
  file.host = std::move(*host);
  file.onMachine = std::move(windowsPath);
  return file;
}

}  // namespace zentris::reg
