// The handles of the service control manager in this process: the manager
// or one service, with the access granted when it was opened.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/services.h"

namespace platform::posix {

struct ScObject {
  bool manager = false;
  std::uint32_t access = 0;
  std::u16string serviceName;   // a service: as the manager spells it
  std::int64_t handleRow = 0;  // a service: its row in service_handles
};

ScHandle AddScObject(const ScObject& object);
std::optional<ScObject> FindScObject(ScHandle handle);
// Forgets the handle; nothing when it was not open.
std::optional<ScObject> RemoveScObject(ScHandle handle);

}  // namespace platform::posix
