// The FILE of reg export, import, save and restore, one kind for all four: a
// path on the machine as reg.exe takes it ("C:\Backup\rules.reg", a relative
// one from the machine's current directory), or an absolute host path, which
// begins with "/" (a path on the machine is written with backslashes).
#pragma once

#include <optional>
#include <string>

namespace zentris::reg {

inline constexpr const char* kRegFileHelp =
    "FILE is a path on the machine (C:\\Backup\\rules.reg, as reg.exe takes it) or an absolute host path (/...)";

struct RegFileName {
  std::string given;                        // as on the command line, for messages
  std::string host;                         // the host file behind it
  std::optional<std::u16string> onMachine;  // the Windows path, for a path on the machine
};

// Nothing when a path on the machine lies on none of its drives.
std::optional<RegFileName> LocateRegFile(const std::string& text);

}  // namespace zentris::reg
