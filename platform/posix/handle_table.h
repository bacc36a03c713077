// The objects behind the open handles of one kind. A handle is its object's
// address, so it stays unique while open; only handles alive in the table
// are accepted, so a stale or foreign value finds nothing.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace platform::posix {

template <typename Object, typename HandleValue = void*>
class HandleTable {
 public:
  HandleValue Add(std::unique_ptr<Object> object) {
    auto handle = static_cast<HandleValue>(object.get());
    std::lock_guard<std::mutex> lock(mutex_);
    objects_[handle] = std::move(object);
    return handle;
  }

  // The object of an open handle, or null. It stays valid until the handle
  // is removed: a call that closes a handle another thread is using is a
  // fault of the program, as it is under Win32.
  Object* Find(HandleValue handle) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = objects_.find(handle);
    return found == objects_.end() ? nullptr : found->second.get();
  }

  // A copy of the object of an open handle, taken under the table's lock.
  std::optional<Object> CopyOf(HandleValue handle) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = objects_.find(handle);
    if (found == objects_.end()) return std::nullopt;
    return *found->second;
  }

  // Takes the object of an open handle out of the table; null when the
  // handle is not open.
  std::unique_ptr<Object> Remove(HandleValue handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = objects_.find(handle);
    if (found == objects_.end()) return nullptr;
    auto object = std::move(found->second);
    objects_.erase(found);
    return object;
  }

 private:
  mutable std::mutex mutex_;
  std::map<HandleValue, std::unique_ptr<Object>> objects_;
};

}  // namespace platform::posix
