// A preview's throwaway copy of a machine, as the file layer meets it.
//
// The copy's drives are made of hard links to the machine's own files, which
// cost nothing to make and nothing to compare. Before a process of the copy
// opens such a borrowed file, or changes its attributes or mode, the file
// becomes the copy's own: its bytes, extended attributes (the DOS
// attributes), mode and times go into a new file that then replaces the
// link. So nothing done on the copy reaches a file of the machine, and the
// copy's handles never share an inode (nor the share-mode locks on it) with
// the machine's processes. Nothing of the copy needs to reach the disk
// either: its flushes do nothing.
//
// A machine is such a copy when its root holds kThrowawayCopyMarker; on any
// other machine a file with several links stays one file, as a hard link on
// Windows does.
#pragma once

#include <string>

namespace platform::posix {

inline constexpr char kThrowawayCopyMarker[] = "throwaway-copy";

// Whether the machine at `root` is a throwaway copy.
bool IsThrowawayCopyRoot(const std::string& root);

// Whether the host file lies in the root of a throwaway copy (its system.db).
bool LiesInThrowawayCopyRoot(const std::string& host);

// Whether the current machine is one (looked for once per load).
bool IsThrowawayCopy();

// Makes the file at `host` the current machine's own when it is borrowed: a
// regular file with more than one link on a throwaway copy. True when the
// file is the machine's own now (or is no borrowed file: missing, a
// directory, a single link); false with the last error set when the copy
// could not be made, and then nothing may change the file.
bool OwnBorrowedFile(const std::string& host);

}  // namespace platform::posix
