// The objects behind platform::Handle values: files, listings, processes and
// threads. A handle is the object's address; only handles that are alive in
// the table are accepted, so a stale or foreign value fails with 6.
#pragma once

#include <memory>

#include "platform/handle.h"

namespace platform::posix {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
  // Listings are closed with FindClose, not CloseHandle.
  virtual bool ClosedByCloseHandle() const { return true; }
};

void SetLastErrorInvalidHandle();

Handle RegisterObject(std::unique_ptr<KernelObject> object);
// The live object of a handle, or nothing (status 6) when the handle is not
// alive or names an object of another kind.
template <typename T>
T* LookupObject(Handle handle);
KernelObject* LookupAnyObject(Handle handle);
std::unique_ptr<KernelObject> UnregisterObject(Handle handle);

template <typename T>
T* LookupObject(Handle handle) {
  T* object = dynamic_cast<T*>(LookupAnyObject(handle));
  if (!object) SetLastErrorInvalidHandle();
  return object;
}

}  // namespace platform::posix
