#include "toolkit/registry/registry_key.h"

#include "toolkit/setup/message_sink.h"

namespace setup {
namespace {

// ReadString reads into a buffer of this many characters (1024 bytes), so
// the longest string that reads whole has 511 characters.
constexpr std::size_t kStringBufferCharacters = 512;

}  // namespace

RegistryKey::RegistryKey(platform::KeyHandle root) : root(root) {}

RegistryKey::RegistryKey(platform::KeyHandle root, std::u16string path)
    : root(root), path(std::move(path)) {}

RegistryKey::~RegistryKey() { Close(); }

void RegistryKey::Close() {
  if (key) platform::RegCloseKey(key);
  key = nullptr;
}

int RegistryKey::Open(std::u16string_view keyPath) {
  path = std::u16string(keyPath);
  Close();
  platform::Status status = platform::RegOpenKeyEx(root, path, 0, platform::kKeyAllAccess, &key);
  if (status != platform::kSuccess) {
    key = nullptr;
    Report(kLevelDetail, u"Registry - Unable to open registry key '%s' - %d", path, status);
    return 0;
  }
  return 1;
}

int RegistryKey::Create(std::u16string_view keyPath) {
  path = std::u16string(keyPath);
  Close();
  platform::Status status = platform::RegCreateKeyEx(root, path, u"", platform::kRegOptionNonVolatile,
                                                     platform::kKeyAllAccess, &key, nullptr);
  if (status != platform::kSuccess) {
    key = nullptr;
    Report(kLevelDetail, u"Registry - unable to create registry key '%s' - %d", path, status);
    return 0;
  }
  Report(kLevelDetail, u"Registry - Created registry key '%s'", path);
  return 1;
}

int RegistryKey::EnsureOpen(bool create) {
  if (key) return 1;
  if (path.empty()) return 0;
  Report(kLevelTrace, create ? u"Registry - AutoCreate '%s'" : u"Registry - AutoOpen '%s'", path);
  // Open and Create store the path they are given: pass a copy of ours.
  std::u16string named = path;
  if (!Open(named) && create) Create(named);
  return key ? 1 : 0;
}

int RegistryKey::ReadDword(std::u16string_view name, std::uint32_t& value) {
  if (!EnsureOpen(false)) return 0;
  std::uint32_t type = 0;
  std::uint8_t data[4] = {};
  std::uint32_t size = sizeof data;
  if (platform::RegQueryValueEx(key, name, &type, data, &size) != platform::kSuccess) return 0;
  if (type != platform::kRegDword) return 0;
  value = static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
          static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24;
  return 1;
}

int RegistryKey::ReadString(std::u16string_view name, std::u16string& value) {
  if (!EnsureOpen(false)) return 0;
  // The read lands on the string's own text: whatever it does not overwrite
  // (all of it, when the read fails) stays.
  std::u16string buffer = value;
  if (buffer.size() < kStringBufferCharacters) buffer.resize(kStringBufferCharacters, u'\0');
  std::uint32_t type = 0;
  std::uint32_t size = kStringBufferCharacters * sizeof(char16_t);
  platform::Status status = platform::RegQueryValueEx(
      key, name, &type, reinterpret_cast<std::uint8_t*>(buffer.data()), &size);
  value = buffer.substr(0, buffer.find(u'\0'));
  return status == platform::kSuccess && type == platform::kRegSz ? 1 : 0;
}

int RegistryKey::WriteDword(std::u16string_view name, std::uint32_t value) {
  if (!EnsureOpen(true)) return 0;
  const std::uint8_t data[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  return platform::RegSetValueEx(key, name, platform::kRegDword, data, sizeof data) == platform::kSuccess
             ? 1
             : 0;
}

int RegistryKey::WriteString(std::u16string_view name, std::u16string_view value) {
  if (!EnsureOpen(true)) return 0;
  std::u16string text(value);  // with its terminating NUL
  auto size = static_cast<std::uint32_t>((text.size() + 1) * sizeof(char16_t));
  return platform::RegSetValueEx(key, name, platform::kRegSz,
                                 reinterpret_cast<const std::uint8_t*>(text.c_str()), size) == platform::kSuccess
             ? 1
             : 0;
}

}  // namespace setup
