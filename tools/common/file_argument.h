// One convention for every argument that names a file: a path that begins
// with a drive letter and a colon is a path on the machine
// (C:\Transfer\quillex.pkg); anything else is a host path, relative to the
// shell's directory (./x.reg, /tmp/q.pkg).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zentris {

bool IsMachinePath(std::string_view path);

// The host path of a file argument; nothing, with the reason in `error`, for
// a path on the machine that lies on none of its drives (or no machine).
std::optional<std::string> HostPathOf(const std::string& argument, std::string& error);

}  // namespace zentris
