// Creating a directory with its parents on a fixed drive, and the guarded
// removal of files and directories. Both log at level 5 ("FileSystem").
#pragma once

#include <string_view>

namespace files {

// Flag of RemovePath: descend into sub-directories and delete their files.
inline constexpr int RemoveRecursive = 2;

// 1 when every directory of the path exists afterwards; 0 when the path is
// refused (shorter than 3 characters, a doubled backslash, not on a fixed
// drive, not a valid drive path) or a level cannot be created. Levels made
// before a failure stay.
int CreateDirectoryTree(std::u16string_view path);

// Deletes a file, or a directory holding nothing that blocks it: files and
// sub-directories (unless RemoveRecursive is in flags) and system entries
// (always). 1 when the path was deleted; 0 otherwise, also for a path that
// does not exist. The caller's error mode is kept.
int RemovePath(std::u16string_view path, int flags);

}  // namespace files
