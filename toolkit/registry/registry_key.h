// RegistryKey: one registry key below a root key, opened on first need. A
// read opens an existing key and never creates it; a write creates the key
// (and missing parents). Failures to open or create are logged with the
// path and status; single value reads and writes report only by result.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace setup {

class RegistryKey {
 public:
  explicit RegistryKey(platform::KeyHandle root);
  RegistryKey(platform::KeyHandle root, std::u16string path);
  ~RegistryKey();
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // Each returns 1 on success and 0 on failure.
  int Open(std::u16string_view path);
  int Create(std::u16string_view path);
  int EnsureOpen(bool create);

  int ReadDword(std::u16string_view name, std::uint32_t& value);
  // On failure the string keeps its earlier text, unless the value was read
  // but has another type: then it holds the value's text and the result is 0.
  int ReadString(std::u16string_view name, std::u16string& value);
  int WriteDword(std::u16string_view name, std::uint32_t value);
  int WriteString(std::u16string_view name, std::u16string_view value);

 private:
  void Close();

  platform::KeyHandle key = nullptr;
  platform::KeyHandle root;
  std::u16string path;
};

}  // namespace setup
