// The FILE of reg export, import, save and restore, one kind for all four
// and as every file argument of the tools (common/file_argument.h): a path
// that begins with a drive letter and a colon is on the machine
// ("C:\Backup\rules.reg"), anything else a host path, relative to the
// shell's directory ("./rules.reg").
#pragma once

#include <optional>
#include <string>

namespace zentris::reg {

inline constexpr const char* kRegFileHelp =
    "FILE is a path on the machine when it begins with a drive letter and a colon (C:\\Backup\\rules.reg), "
    "else a host path from the shell's directory (./rules.reg)";

struct RegFileName {
  std::string given;                        // as on the command line, for messages
  std::string host;                         // the host file behind it
  std::optional<std::u16string> onMachine;  // the Windows path, for a path on the machine
};

// Nothing when a path on the machine lies on none of its drives.
std::optional<RegFileName> LocateRegFile(const std::string& text);

}  // namespace zentris::reg
