// Share modes that hold across every process of the machine.
//
// Each open of a file holds open-file-description (OFD) read locks on bytes
// far beyond any file's data, at kShareLockBase: one byte for each access it
// has (read, write, delete) and one for each access it denies (the share
// mode's missing bits). A new open conflicts when a holder denies an access
// it wants, or when it would deny an access that a holder has; OFD_GETLK with
// a write lock on the byte tells whether anyone holds it. The locks go away
// with the open (also when its process dies). Check and take run under an
// exclusive flock on the machine's gate (machine_gate.h), so that two opens
// never pass their checks at the same time. Adjacent bytes are checked and
// taken with one call.
#pragma once

#include <cstdint>
#include <string>

namespace platform::posix {

enum ShareAccess : std::uint32_t {
  kShareAccessRead = 1,
  kShareAccessWrite = 2,
  kShareAccessDelete = 4,
};

// The read/write/delete bits of a Win32 access mask.
std::uint32_t ShareAccessOf(std::uint32_t desiredAccess);

// Checks an open with `access` (ShareAccess bits) and `shareMode` against the
// other opens of the file behind fd and takes its locks on fd. fd must be
// open for reading. False with 32 on a conflict (or the host's status when
// the locks cannot be taken). createdUnderGate: the caller created the file
// while holding the gate, so no other open of it can exist.
bool AcquireShare(int fd, std::uint32_t access, std::uint32_t shareMode, bool createdUnderGate = false);

// True (with status 32) when an open of the host file denies one of
// `access`: DeleteFile and MoveFile ask for delete access this way.
bool ShareRefuses(const std::string& host, std::uint32_t access);
// The same for `name` relative to the directory open as `directory`
// (AT_FDCWD: a whole host path).
bool ShareRefusesAt(int directory, const char* name, std::uint32_t access);
// The same for the file behind fd (open for reading).
bool ShareRefuses(int fd, std::uint32_t access);

}  // namespace platform::posix
