// A directory of the fuzz target's own in the temporary directory, removed
// when the process ends: targets that need a machine never touch the user's.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace fuzz {

inline std::string& ThrowawayRootPath() {
  static std::string path;
  return path;
}

// Makes the directory (aborting when it cannot) and returns its path.
inline const std::string& MakeThrowawayRoot(const char* prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) abort();
  ThrowawayRootPath() = pattern;
  atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(ThrowawayRootPath(), ignored);
  });
  return ThrowawayRootPath();
}

}  // namespace fuzz
