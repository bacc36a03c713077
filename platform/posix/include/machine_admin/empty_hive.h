// The bytes of an empty hive file in the registry's regf format: a base
// block, one hive bin with the root key, its security cell and free space.
#pragma once

#include <cstdint>
#include <vector>

namespace platform::posix {

// `filetime` stamps the base block, the bin and the root key (100 ns units
// since 1601, as Windows keeps time).
std::vector<std::uint8_t> EmptyHive(std::uint64_t filetime);

// The current time as a Windows FILETIME.
std::uint64_t FiletimeNow();

}  // namespace platform::posix
