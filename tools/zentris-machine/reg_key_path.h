// Keys of the reg command line opened and deleted; their names are read by
// reg_format/reg_key_name.h.
#pragma once

#include <string>

#include "platform/registry.h"
#include "reg_format/reg_key_name.h"

namespace zentris::reg {

// An open key handle, closed when it goes.
class ScopedKey {
 public:
  ScopedKey() = default;
  ~ScopedKey() {
    if (handle_) platform::RegCloseKey(handle_);
  }
  ScopedKey(const ScopedKey&) = delete;
  ScopedKey& operator=(const ScopedKey&) = delete;
  platform::KeyHandle* Receive() { return &handle_; }
  platform::KeyHandle Get() const { return handle_; }

 private:
  platform::KeyHandle handle_ = nullptr;
};

platform::Status OpenKey(const KeyPath& path, std::uint32_t access, ScopedKey& key);

// Deletes a key with everything below it, as reg.exe does.
platform::Status DeleteKeyTree(platform::KeyHandle parent, const std::u16string& subKey);

}  // namespace zentris::reg
