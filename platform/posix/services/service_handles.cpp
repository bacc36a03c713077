#include "service_handles.h"

#include "../handle_table.h"

namespace platform::posix {
namespace {

// The process's open handles of the service manager: kernel state of the
// emulated machine, alive as long as the process.
HandleTable<ScObject, ScHandle>& OpenHandles() {
  static HandleTable<ScObject, ScHandle> handles;
  return handles;
}

}  // namespace

ScHandle AddScObject(const ScObject& object) { return OpenHandles().Add(std::make_unique<ScObject>(object)); }

std::optional<ScObject> FindScObject(ScHandle handle) { return OpenHandles().CopyOf(handle); }

std::optional<ScObject> RemoveScObject(ScHandle handle) {
  auto object = OpenHandles().Remove(handle);
  if (!object) return std::nullopt;
  return *object;
}

}  // namespace platform::posix
