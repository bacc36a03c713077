// A descriptor of the host directory in which a lookup found a path's last
// name, so that the calls that follow in the same gate hold reach the name
// relative to it instead of walking the whole host path again. It stands
// for the directory only within that hold, in which the directory's stamp
// was checked; outside it, calls name the whole host path.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "../unique_fd.h"

namespace platform::posix {

class HeldDirectory {
 public:
  HeldDirectory() = default;
  HeldDirectory(std::shared_ptr<const UniqueFd> fd, std::uint64_t hold) : fd_(std::move(fd)), hold_(hold) {}

  // The descriptor within the hold of the lookup, else AT_FDCWD.
  int Fd() const;

 private:
  std::shared_ptr<const UniqueFd> fd_;  // shared with the directory's index, which may be dropped meanwhile
  std::uint64_t hold_ = 0;
};

}  // namespace platform::posix
