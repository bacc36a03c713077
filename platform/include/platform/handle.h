// Kernel object handles (files, listings, processes, threads): opaque, as in
// Win32, and released with CloseHandle.
#pragma once

#include <cstdint>

namespace platform {

using Handle = void*;

// INVALID_HANDLE_VALUE: what CreateFile and FindFirstFile return on failure.
inline Handle const kInvalidHandleValue = reinterpret_cast<Handle>(static_cast<std::intptr_t>(-1));

// Closes a file, process or thread handle; FALSE with 6 for anything else.
// A listing is closed with FindClose.
bool CloseHandle(Handle handle);

}  // namespace platform
