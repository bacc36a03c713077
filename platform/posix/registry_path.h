// Subkey paths as the registry calls take them: names between backslashes,
// one trailing backslash allowed, no empty names.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace platform::posix::registry {

// The names of a path (none for an empty path), or nothing when it has an
// empty name (a leading or doubled backslash).
std::optional<std::vector<std::u16string_view>> SplitKeyPath(std::u16string_view path);

}  // namespace platform::posix::registry
