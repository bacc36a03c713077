// Key names as reg.exe and .reg files spell them: a root (HKLM or
// HKEY_LOCAL_MACHINE, the one root of this machine) and the path below it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zentris::reg {

struct KeyPath {
  std::u16string subKey;   // below HKEY_LOCAL_MACHINE, without a trailing backslash
  std::u16string display;  // "HKEY_LOCAL_MACHINE\..." as reg.exe prints it
};

// Nothing when the root is not the local machine's.
std::optional<KeyPath> ParseKeyPath(std::string_view text);
std::optional<KeyPath> ParseKeyPath(std::u16string_view text);

// The full name of the root a key name starts with when it is a root of
// Windows that this machine lacks (HKCU, HKEY_USERS, HKCR, HKCC, in short or
// in full): "HKEY_CURRENT_USER". Nothing for HKLM and for any other text.
std::optional<std::string> AbsentRoot(std::u16string_view text);
// "The machine has no HKEY_CURRENT_USER: ..." for such a root.
std::string AbsentRootMessage(const std::string& root);

// The name of a key below another, for printing.
std::u16string ChildPath(const std::u16string& parent, const std::u16string& name);

}  // namespace zentris::reg
