#include "service_handles.h"

#include <map>
#include <memory>
#include <mutex>

namespace platform::posix {
namespace {

std::mutex& HandleMutex() {
  static std::mutex m;
  return m;
}

// Each handle is the address of its object, so it stays unique while open.
std::map<ScHandle, std::unique_ptr<ScObject>>& OpenHandles() {
  static std::map<ScHandle, std::unique_ptr<ScObject>> handles;
  return handles;
}

}  // namespace

ScHandle AddScObject(const ScObject& object) {
  auto owned = std::make_unique<ScObject>(object);
  ScHandle handle = owned.get();
  std::lock_guard<std::mutex> lock(HandleMutex());
  OpenHandles().emplace(handle, std::move(owned));
  return handle;
}

std::optional<ScObject> FindScObject(ScHandle handle) {
  std::lock_guard<std::mutex> lock(HandleMutex());
  auto found = OpenHandles().find(handle);
  if (found == OpenHandles().end()) return std::nullopt;
  return *found->second;
}

std::optional<ScObject> RemoveScObject(ScHandle handle) {
  std::lock_guard<std::mutex> lock(HandleMutex());
  auto found = OpenHandles().find(handle);
  if (found == OpenHandles().end()) return std::nullopt;
  ScObject object = *found->second;
  OpenHandles().erase(found);
  return object;
}

}  // namespace platform::posix
