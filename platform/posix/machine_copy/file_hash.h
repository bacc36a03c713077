// SHA-256 of a file's bytes, as lower-case hex.
#pragma once

#include <optional>
#include <string>

namespace platform::posix::machine_copy {

// Reads the open file from its current position to the end; nothing when a
// read fails.
std::optional<std::string> Sha256OfFile(int fd);

}  // namespace platform::posix::machine_copy
