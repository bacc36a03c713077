// Which host folders may be a drive of a machine: none that is its root,
// holds it, or is, lies in or holds one of the root's own entries (its
// machine.conf, system.db, snapshots/, named objects, gate, drives/ as a
// whole, and the hidden folders of previews and restores), nor where such
// an entry leads when it is a link out of the root. machine.conf and
// snapshot restores both ask, so that neither can turn a drive's copy or its
// emptying against the machine itself.
#pragma once

#include <string>

#include "machine_admin/machine_error.h"

namespace platform::posix {

// Success when `folder` (an absolute host path) may be a drive of the machine
// at `root`; else an error saying why, as the end of a sentence ("is the
// machine's root"). Both are compared as they resolve on the host, links
// followed.
Expected<void> CheckDriveFolder(const std::string& root, const std::string& folder);

// The same path as the host resolves it: its links followed as far as it
// exists, ".", ".." and repeated slashes taken out.
std::string ResolvedHostPath(const std::string& path);

}  // namespace platform::posix
