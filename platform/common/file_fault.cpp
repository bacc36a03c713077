#include "platform/files.h"

namespace platform {

FileFault& FileFaultOverride() {
  static FileFault fault;
  return fault;
}

}  // namespace platform
