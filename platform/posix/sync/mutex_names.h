// Where a named mutex of the emulated machine lives: a file below
// "named-objects/" in the machine root. The name is spelled so that it can
// never leave that directory or meet another name's file: letters, digits,
// "_" and "-" stand as they are, every other UTF-16 unit becomes %XXXX (so
// "/", "." and "%" never appear bare), and a long spelling is cut into
// directories of at most kPieceLength bytes, each ending in "+", which the
// spelling of a name never does.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace platform::posix {

inline constexpr std::size_t kMaxObjectName = 260;  // MAX_PATH
inline constexpr std::size_t kPieceLength = 200;

// The file of a mutex name, relative to the machine root, as its
// directories and then the file's own name; or the Win32 status of a name
// that is not valid (3, 123, 206).
struct MutexFile {
  std::vector<std::string> directories;  // "named-objects", "Global" or "Local", pieces
  std::string name;
};
struct MutexFileOrStatus {
  std::optional<MutexFile> file;
  Status status = kSuccess;
};
MutexFileOrStatus MutexFileOf(std::u16string_view name);

}  // namespace platform::posix
