#include "kernel_objects.h"

#include <map>
#include <mutex>

#include "platform/status.h"

namespace platform::posix {
namespace {

std::mutex& TableMutex() {
  static std::mutex m;
  return m;
}
std::map<Handle, std::unique_ptr<KernelObject>>& Table() {
  // Destroyed with the library that holds it: a setup library is unloaded
  // by its host, and what it still holds must go with it.
  static std::map<Handle, std::unique_ptr<KernelObject>> table;
  return table;
}

}  // namespace

void SetLastErrorInvalidHandle() { SetLastError(kInvalidHandle); }

Handle RegisterObject(std::unique_ptr<KernelObject> object) {
  Handle handle = object.get();
  std::lock_guard<std::mutex> lock(TableMutex());
  Table()[handle] = std::move(object);
  return handle;
}

KernelObject* LookupAnyObject(Handle handle) {
  std::lock_guard<std::mutex> lock(TableMutex());
  auto it = Table().find(handle);
  return it == Table().end() ? nullptr : it->second.get();
}

std::unique_ptr<KernelObject> UnregisterObject(Handle handle) {
  std::lock_guard<std::mutex> lock(TableMutex());
  auto it = Table().find(handle);
  if (it == Table().end()) return nullptr;
  auto object = std::move(it->second);
  Table().erase(it);
  return object;
}

}  // namespace platform::posix

namespace platform {

bool CloseHandle(Handle handle) {
  auto* object = posix::LookupAnyObject(handle);
  if (!object || !object->ClosedByCloseHandle()) {
    SetLastError(kInvalidHandle);
    return false;
  }
  posix::UnregisterObject(handle).reset();
  return true;
}

}  // namespace platform
