// Waiting on kernel objects, and mutexes, with Win32 semantics.
//
// A mutex has at most one owner, a thread. WaitForSingleObject takes it when
// it is free; the owner may take it again and then releases it as often as
// it took it (ReleaseMutex, which fails with 288 for any other thread). A
// mutex whose owning thread or process ends without releasing it is
// abandoned: the next wait takes it and returns kWaitAbandoned instead of
// kWaitObject0 (the caller owns it all the same, and whatever it guards may
// be half done).
//
// Names: "Global\NAME" lives in the machine-wide namespace, "Local\NAME" and
// a bare NAME in the session's; NAME is compared case-sensitively and holds
// no further backslash (3). Every process that creates or opens the same
// name gets the same mutex. The handle is closed with CloseHandle; the last
// handle closed destroys the mutex.
//
// On the emulated machine a named mutex is a file under "named-objects/" in
// the machine root, its name spelled safely into file names (letters,
// digits, "_" and "-" as they are, every other UTF-16 unit as %XXXX), held
// through open-file-description locks: the process owning the mutex holds a
// write lock, every process with a handle a read lock, so that the kernel
// drops them with the process. That directory is the running machine's, not
// part of its state: a snapshot skips it, a restore leaves it alone. A
// machine has one session, so "Local\" names are the machine's too. Closing
// a process's last handle to a mutex one of its threads owns abandons it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/handle.h"
#include "platform/status.h"

namespace platform {

inline constexpr std::uint32_t kInfinite = 0xFFFFFFFF;
inline constexpr std::uint32_t kWaitObject0 = 0;
inline constexpr std::uint32_t kWaitAbandoned = 0x80;
inline constexpr std::uint32_t kWaitTimeout = 0x102;
inline constexpr std::uint32_t kWaitFailed = 0xFFFFFFFF;

inline constexpr Status kNotOwner = 288;  // ERROR_NOT_OWNER

// Waits up to `milliseconds` (kInfinite: no limit; 0: only looks) for a
// process or thread to end, or for a mutex to be free and takes it.
// kWaitFailed with 6 for a handle that is neither.
std::uint32_t WaitForSingleObject(Handle handle, std::uint32_t milliseconds);

// CreateMutexW without security attributes. With a name that exists already
// it opens that mutex, ignores initialOwner and sets the last status to 183
// (ERROR_ALREADY_EXISTS); otherwise to 0, the calling thread owning the new
// mutex when initialOwner is true. No name: a mutex of this process alone.
// nullptr on failure: 3 for a backslash after the namespace prefix, 123 for
// an empty name after it, 206 for a name of more than 260 characters (on
// the emulated machine: Win32 itself takes longer ones).
Handle CreateMutex(bool initialOwner, std::optional<std::u16string_view> name);

// Gives up one hold of the calling thread on the mutex; FALSE with 288 when
// the thread does not own it.
bool ReleaseMutex(Handle mutex);

}  // namespace platform
