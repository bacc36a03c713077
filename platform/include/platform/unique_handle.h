// One owner for every kind of handle: it closes the handle it holds when it
// goes. Traits name the handle's type, the value that stands for none and
// the call that closes it, so kinds whose "none" differs (-1 from CreateFile
// and FindFirstFile, null from CreateProcess, RegOpenKeyEx and OpenService, a
// negative number from LZOpenFile) each keep their own.
#pragma once

#include <utility>

#include "platform/files.h"
#include "platform/handle.h"
#include "platform/lz.h"
#include "platform/privilege.h"
#include "platform/registry.h"
#include "platform/services.h"

namespace platform {

template <typename Traits>
class UniqueHandle {
 public:
  using Value = typename Traits::Value;

  UniqueHandle() = default;
  explicit UniqueHandle(Value value) : value_(value) {}
  ~UniqueHandle() { Reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept : value_(other.Release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  Value Get() const { return value_; }
  explicit operator bool() const { return value_ != Traits::None(); }

  // Where a call that hands a handle back through a pointer (RegOpenKeyEx)
  // puts it; the handle held before is closed first.
  Value* Receive() {
    Reset();
    return &value_;
  }
  // Gives the handle up without closing it.
  Value Release() { return std::exchange(value_, Traits::None()); }
  // Closes the handle held, then holds `value`.
  void Reset(Value value = Traits::None()) {
    Value old = std::exchange(value_, value);
    if (old != Traits::None()) Traits::Close(old);
  }

 private:
  Value value_ = Traits::None();
};

// Files opened with CreateFile: kInvalidHandleValue when there is none.
struct FileHandleTraits {
  using Value = Handle;
  static Value None() { return kInvalidHandleValue; }
  static void Close(Value handle) { CloseHandle(handle); }
};

// Listings from FindFirstFile: kInvalidHandleValue when there is none.
struct FindHandleTraits {
  using Value = Handle;
  static Value None() { return kInvalidHandleValue; }
  static void Close(Value find) { FindClose(find); }
};

// Processes and threads from CreateProcess (and mutexes from CreateMutex):
// null when there is none.
struct ObjectHandleTraits {
  using Value = Handle;
  static Value None() { return nullptr; }
  static void Close(Value handle) { CloseHandle(handle); }
};

struct KeyHandleTraits {
  using Value = KeyHandle;
  static Value None() { return nullptr; }
  static void Close(Value key) { RegCloseKey(key); }
};

// The service control manager or one of its services.
struct ServiceHandleTraits {
  using Value = ScHandle;
  static Value None() { return nullptr; }
  static void Close(Value handle) { CloseServiceHandle(handle); }
};

// A process token from OpenProcessToken.
struct TokenHandleTraits {
  using Value = TokenHandle;
  static Value None() { return nullptr; }
  static void Close(Value token) { CloseHandle(token); }
};

// Files opened with LZOpenFile, which fails with a negative number: an
// owner is given only handles (LzHandleOf).
struct LzHandleTraits {
  using Value = LzHandle;
  static Value None() { return -1; }
  static void Close(Value handle) { LZClose(handle); }
};

using UniqueFileHandle = UniqueHandle<FileHandleTraits>;
using UniqueFind = UniqueHandle<FindHandleTraits>;
using UniqueLzHandle = UniqueHandle<LzHandleTraits>;
using UniqueObjectHandle = UniqueHandle<ObjectHandleTraits>;
using UniqueKey = UniqueHandle<KeyHandleTraits>;
using UniqueServiceHandle = UniqueHandle<ServiceHandleTraits>;
using UniqueToken = UniqueHandle<TokenHandleTraits>;

// The owner of what LZOpenFile gave: none for any of its failures.
inline UniqueLzHandle LzHandleOf(LzHandle opened) { return UniqueLzHandle(opened < 0 ? -1 : opened); }

}  // namespace platform
