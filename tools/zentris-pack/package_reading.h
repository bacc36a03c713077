// Reading a package file member by member, as the installer reads it, for
// list and verify.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "toolkit/package/zip_file.h"

namespace pack {

struct ReadOutcome {
  bool ok = false;
  std::string error;               // why the read stopped, when not ok
  std::uint32_t membersRead = 0;
  std::uint64_t bytesAfterLast = 0;  // what follows the last member
};

// Calls `member` for each member in order (index from 1); stops at the first
// fault of the stream itself.
ReadOutcome ReadPackageFile(const std::string& path,
                            const std::function<void(std::uint32_t index,
                                                     const package::CZIPFile& member)>& member);

// How a member's data is stored: "szdd", "plain" or "szdd-unknown-mode".
std::string StoredForm(const package::CZIPFile& member);

}  // namespace pack
