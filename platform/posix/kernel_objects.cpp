#include "kernel_objects.h"

#include "handle_table.h"
#include "platform/status.h"

namespace platform::posix {
namespace {

// The process's files, listings, processes, threads and mutexes: kernel
// state of the emulated machine, alive as long as the process. The setup
// libraries link with -z nodelete, so unloading one keeps this table and
// the descriptors and locks its objects hold, as the machine's kernel would
// keep a process's handles when it unloads a DLL; the objects still open
// are destroyed at exit.
HandleTable<KernelObject, Handle>& Table() {
  static HandleTable<KernelObject, Handle> table;
  return table;
}

}  // namespace

void SetLastErrorInvalidHandle() { SetLastError(kInvalidHandle); }

Handle RegisterObject(std::unique_ptr<KernelObject> object) { return Table().Add(std::move(object)); }

KernelObject* LookupAnyObject(Handle handle) { return Table().Find(handle); }

std::unique_ptr<KernelObject> UnregisterObject(Handle handle) { return Table().Remove(handle); }

}  // namespace platform::posix

namespace platform {

bool CloseHandle(Handle handle) {
  // INVALID_HANDLE_VALUE is the current process's pseudo handle, whose close
  // "has no effect".
  if (handle == kInvalidHandleValue) return true;
  auto* object = posix::LookupAnyObject(handle);
  if (!object || !object->ClosedByCloseHandle()) {
    SetLastError(kInvalidHandle);
    return false;
  }
  posix::UnregisterObject(handle).reset();
  return true;
}

}  // namespace platform
