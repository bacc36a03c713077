// The sizes the registry keeps to, as Win32 enforces them (measured under
// Wine: a longer name fails with 87, ERROR_INVALID_PARAMETER). Whatever the
// registry holds within them can be saved as a hive, restored, exported and
// imported again.
#pragma once

#include <cstddef>

namespace platform::posix::registry {

// A key name (one name of a path); Windows documents 255, Wine takes 256.
inline constexpr std::size_t kMaxKeyNameLength = 256;
// A value name.
inline constexpr std::size_t kMaxValueNameLength = 16383;
// Levels of keys below HKEY_LOCAL_MACHINE: "a registry tree can be 512
// levels deep".
inline constexpr int kMaxKeyDepth = 512;

}  // namespace platform::posix::registry
