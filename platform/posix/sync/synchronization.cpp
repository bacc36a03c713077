// Mutexes and waiting on any kernel object of the machine.
#include "platform/synchronization.h"

#include <memory>
#include <string>

#include "../process/child_process.h"
#include "machine_admin/machine.h"
#include "mutex_names.h"
#include "named_mutex.h"

namespace platform {

using posix::LookupObject;
using posix::Mutex;
using posix::MutexObject;

std::uint32_t WaitForSingleObject(Handle handle, std::uint32_t milliseconds) {
  if (auto* mutex = dynamic_cast<MutexObject*>(posix::LookupAnyObject(handle))) {
    return mutex->Object().Wait(milliseconds);
  }
  return posix::WaitForProcess(handle, milliseconds);
}

Handle CreateMutex(bool initialOwner, std::optional<std::u16string_view> name) {
  std::shared_ptr<Mutex> mutex;
  bool existed = false;
  if (!name || name->empty()) {
    mutex = std::make_shared<Mutex>();
    if (initialOwner) mutex->Wait(0);
  } else {
    auto file = posix::MutexFileOf(*name);
    if (!file.file) {
      SetLastError(file.status);
      return nullptr;
    }
    const posix::Machine* machine = posix::CurrentMachine();
    if (!machine) {
      SetLastError(kPathNotFound);
      return nullptr;
    }
    std::string host = machine->Root();
    for (const auto& directory : file.file->directories) host += "/" + directory;
    host += "/" + file.file->name;
    mutex = posix::OpenNamedMutex(host, initialOwner, &existed);
    if (!mutex) return nullptr;
  }
  Handle handle = posix::RegisterObject(std::make_unique<MutexObject>(std::move(mutex)));
  SetLastError(existed ? kAlreadyExists : kSuccess);
  return handle;
}

bool ReleaseMutex(Handle mutex) {
  auto* object = LookupObject<MutexObject>(mutex);
  return object && object->Object().Release();
}

}  // namespace platform
