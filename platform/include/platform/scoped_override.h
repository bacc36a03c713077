// Swaps an area's replaceable operations (a struct of function pointers that
// the area's Override() function returns) for the lifetime of the object.
#pragma once

namespace platform {

template <typename Operations, Operations& (*Current)()>
class ScopedOverride {
 public:
  explicit ScopedOverride(const Operations& operations) : saved_(Current()) { Current() = operations; }
  ~ScopedOverride() { Current() = saved_; }
  ScopedOverride(const ScopedOverride&) = delete;
  ScopedOverride& operator=(const ScopedOverride&) = delete;

 private:
  Operations saved_;
};

}  // namespace platform
