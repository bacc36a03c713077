// An open host file descriptor, closed when its owner goes.
#pragma once

#include <unistd.h>

#include "platform/unique_handle.h"

namespace platform::posix {

struct FdTraits {
  using Value = int;
  static Value None() { return -1; }
  static void Close(Value fd) { close(fd); }
};

using UniqueFd = UniqueHandle<FdTraits>;

}  // namespace platform::posix
