// .reg files as regedit writes and reads them: "Windows Registry Editor
// Version 5.00" in UTF-16LE with a byte order mark, or the older 8-bit
// "REGEDIT4". Sections name keys ([HKEY_LOCAL_MACHINE\...], or [-...] to
// delete one); lines below set values (@ is the default value) or delete
// them ("name"=-).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "machine_admin/registry_tree.h"

namespace zentris::reg {

struct RegFileValue {
  platform::posix::RegistryValue value;  // only the name when removed
  bool remove = false;
};

struct RegFileSection {
  std::u16string key;  // below HKEY_LOCAL_MACHINE
  bool remove = false;
  std::vector<RegFileValue> values;
};

// The file's bytes for a tree whose key is named `path` (as printed:
// "HKEY_LOCAL_MACHINE\...").
std::string WriteRegFile(const std::u16string& path, const platform::posix::RegistryTree& tree);

// Reads a whole file. On failure nothing is returned but the reason, which
// names the line: "line 7: ...".
std::optional<std::string> ReadRegFile(const std::string& bytes, std::vector<RegFileSection>& sections);

}  // namespace zentris::reg
