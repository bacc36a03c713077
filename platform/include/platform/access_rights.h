// The generic access rights of Win32 (GENERIC_*), shared by the file and the
// registry calls, which map them onto their own rights.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr std::uint32_t kGenericAll = 0x10000000;
inline constexpr std::uint32_t kGenericWrite = 0x40000000;
inline constexpr std::uint32_t kGenericRead = 0x80000000;

}  // namespace platform
