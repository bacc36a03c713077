// Owns one handle of the service control manager (the manager itself or a
// service) and closes it when destroyed.
#pragma once

#include "platform/services.h"

namespace setup {

class ServiceHandle {
 public:
  ServiceHandle() = default;
  explicit ServiceHandle(platform::ScHandle handle) : handle_(handle) {}
  ~ServiceHandle() { Close(); }
  ServiceHandle(const ServiceHandle&) = delete;
  ServiceHandle& operator=(const ServiceHandle&) = delete;

  platform::ScHandle Get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

  void Reset(platform::ScHandle handle) {
    Close();
    handle_ = handle;
  }
  void Close() {
    if (handle_) platform::CloseServiceHandle(handle_);
    handle_ = nullptr;
  }

 private:
  platform::ScHandle handle_ = nullptr;
};

}  // namespace setup
