// Host file steps that a restore orders for a crash: each says when its
// change is on the disk. Every step asks the file fault hook first (by a
// host operation name: "mkdir", "create", "write", "rename", "exchange",
// "fsync", "syncfs", "unlink", "backup", and the host path), so that a test
// can fail any one of them; the shipped programs fail none.
#pragma once

#include <string>

#include "machine_admin/machine_error.h"

namespace platform::posix::machine_copy {

// True, with errno EIO, when a test fails this step on this host path.
bool HostStepFaulted(const char* operation, const std::string& path);

// The directory's entries (names made, renamed or removed in it) on the disk.
Expected<void> FlushDirectory(const std::string& directory);
// Everything written so far on the file system that holds `path`.
Expected<void> FlushFileSystem(const std::string& path);
// The file with these bytes, on the disk whole or not at all: written to a
// temporary beside it, flushed, renamed over it, its directory flushed.
Expected<void> WriteFileDurably(const std::string& path, const std::string& bytes);
// Renames `from` to `to` and flushes the directory that holds them.
Expected<void> RenameDurably(const std::string& from, const std::string& to);
// Swaps the two directories' names in one step (renameat2 RENAME_EXCHANGE)
// and flushes the directories that hold them.
Expected<void> ExchangeDurably(const std::string& first, const std::string& second);

// The folder that holds `path` ("/" for a name at the top).
std::string ParentFolder(const std::string& path);

}  // namespace platform::posix::machine_copy
