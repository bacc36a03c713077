// The registry through advapi32: each call is the W call of the same name.
#include <algorithm>
#include <vector>

#include "platform/registry.h"
#include "win32/windows_include.h"

namespace platform {
namespace {

using win32::WideZ;

HKEY Key(KeyHandle key) { return static_cast<HKEY>(key); }

// A Win32 size word beside a caller's 32-bit size.
class SizeWord {
 public:
  explicit SizeWord(std::uint32_t* size) : size_(size), word_(size ? *size : 0) {}
  ~SizeWord() {
    if (size_) *size_ = word_;
  }
  SizeWord(const SizeWord&) = delete;
  SizeWord& operator=(const SizeWord&) = delete;
  DWORD* get() { return size_ ? &word_ : nullptr; }

 private:
  std::uint32_t* size_;
  DWORD word_;
};

}  // namespace

KeyHandle HkeyLocalMachine() { return HKEY_LOCAL_MACHINE; }

Status RegOpenKeyEx(KeyHandle key, std::u16string_view subKey, std::uint32_t options,
                    std::uint32_t access, KeyHandle* result) {
  HKEY opened = nullptr;
  LSTATUS status = ::RegOpenKeyExW(Key(key), WideZ(subKey), options, access, &opened);
  if (result) *result = status == ERROR_SUCCESS ? opened : nullptr;
  return static_cast<Status>(status);
}

Status RegCreateKeyEx(KeyHandle key, std::u16string_view subKey, std::u16string_view keyClass,
                      std::uint32_t options, std::uint32_t access, KeyHandle* result,
                      std::uint32_t* disposition) {
  HKEY created = nullptr;
  WideZ className(keyClass);
  SizeWord dispositionWord(disposition);
  LSTATUS status = ::RegCreateKeyExW(Key(key), WideZ(subKey), 0, className.Mutable(), options,
                                     access, nullptr, &created, dispositionWord.get());
  if (result) *result = status == ERROR_SUCCESS ? created : nullptr;
  return static_cast<Status>(status);
}

Status RegQueryValueEx(KeyHandle key, std::u16string_view valueName, std::uint32_t* type,
                       std::uint8_t* data, std::uint32_t* size) {
  SizeWord typeWord(type);
  SizeWord sizeWord(size);
  return static_cast<Status>(
      ::RegQueryValueExW(Key(key), WideZ(valueName), nullptr, typeWord.get(), data, sizeWord.get()));
}

Status RegSetValueEx(KeyHandle key, std::u16string_view valueName, std::uint32_t type,
                     const std::uint8_t* data, std::uint32_t size) {
  return static_cast<Status>(::RegSetValueExW(Key(key), WideZ(valueName), 0, type, data, size));
}

Status RegDeleteValue(KeyHandle key, std::u16string_view valueName) {
  return static_cast<Status>(::RegDeleteValueW(Key(key), WideZ(valueName)));
}

Status RegDeleteKey(KeyHandle key, std::u16string_view subKey) {
  return static_cast<Status>(::RegDeleteKeyW(Key(key), WideZ(subKey)));
}

Status RegDeleteTree(KeyHandle key, std::u16string_view subKey) {
  if (subKey.empty()) return static_cast<Status>(::RegDeleteTreeW(Key(key), nullptr));
  return static_cast<Status>(::RegDeleteTreeW(Key(key), WideZ(subKey)));
}

Status RegEnumKeyEx(KeyHandle key, std::uint32_t index, std::u16string* name) {
  // Windows documents key names of 255 characters but takes 256 (as the
  // seam does): room for the longest the key holds, and its terminator.
  DWORD longest = 0;
  LSTATUS status = ::RegQueryInfoKeyW(Key(key), nullptr, nullptr, nullptr, nullptr, &longest, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
  if (status != ERROR_SUCCESS) return static_cast<Status>(status);
  std::vector<wchar_t> buffer(std::max<DWORD>(longest, 256) + 1);
  DWORD length = static_cast<DWORD>(buffer.size());
  status = ::RegEnumKeyExW(Key(key), index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
  if (status == ERROR_SUCCESS && name) *name = win32::FromWide(buffer.data(), length);
  return static_cast<Status>(status);
}

Status RegEnumValue(KeyHandle key, std::uint32_t index, std::u16string* name, std::uint32_t* type,
                    std::uint8_t* data, std::uint32_t* size) {
  DWORD longest = 0;
  LSTATUS status = ::RegQueryInfoKeyW(Key(key), nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, &longest, nullptr, nullptr, nullptr);
  if (status != ERROR_SUCCESS) return static_cast<Status>(status);
  std::vector<wchar_t> buffer(longest + 1);
  DWORD length = static_cast<DWORD>(buffer.size());
  SizeWord typeWord(type);
  SizeWord sizeWord(size);
  status = ::RegEnumValueW(Key(key), index, buffer.data(), &length, nullptr, typeWord.get(), data,
                           sizeWord.get());
  // With a buffer too small for the data, the name is still given.
  if ((status == ERROR_SUCCESS || status == ERROR_MORE_DATA) && name) {
    *name = win32::FromWide(buffer.data(), length);
  }
  return static_cast<Status>(status);
}

Status RegQueryInfoKey(KeyHandle key, RegKeyInfo* info) {
  DWORD subKeys = 0, maxSubKey = 0, values = 0, maxValueName = 0, maxValueData = 0;
  LSTATUS status = ::RegQueryInfoKeyW(Key(key), nullptr, nullptr, nullptr, &subKeys, &maxSubKey,
                                      nullptr, &values, &maxValueName, &maxValueData, nullptr,
                                      nullptr);
  if (status == ERROR_SUCCESS && info) {
    info->subKeys = subKeys;
    info->maxSubKeyLength = maxSubKey;
    info->values = values;
    info->maxValueNameLength = maxValueName;
    info->maxValueDataLength = maxValueData;
  }
  return static_cast<Status>(status);
}

Status RegCloseKey(KeyHandle key) { return static_cast<Status>(::RegCloseKey(Key(key))); }

Status RegFlushKey(KeyHandle key) { return static_cast<Status>(::RegFlushKey(Key(key))); }

Status RegRestoreKey(KeyHandle key, std::u16string_view file, std::uint32_t flags) {
  return static_cast<Status>(::RegRestoreKeyW(Key(key), WideZ(file), flags));
}

Status RegSaveKey(KeyHandle key, std::u16string_view file) {
  return static_cast<Status>(::RegSaveKeyW(Key(key), WideZ(file), nullptr));
}

}  // namespace platform
