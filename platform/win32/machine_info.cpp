// What the setup asks of the machine: drive types, the error mode, the
// system folders, the search path and profile (INI) entries.
#include "platform/files.h"
#include "win32/windows_include.h"

namespace platform {
namespace {

using win32::WideZ;

// A text that a call writes into a buffer and whose length it returns (more
// than the room when the buffer was too small).
template <typename Call>
std::u16string Grown(Call call) {
  std::u16string text(MAX_PATH, u'\0');
  for (;;) {
    DWORD n = call(reinterpret_cast<LPWSTR>(text.data()), static_cast<DWORD>(text.size()));
    if (n == 0) return {};
    if (n < text.size()) {
      text.resize(n);
      return text;
    }
    text.resize(n + 1);
  }
}

}  // namespace

std::uint32_t GetDriveType(std::u16string_view rootPathName) {
  if (rootPathName.empty()) return ::GetDriveTypeW(nullptr);
  return ::GetDriveTypeW(WideZ(rootPathName));
}

std::uint32_t SetErrorMode(std::uint32_t mode) { return ::SetErrorMode(mode); }
std::uint32_t GetErrorMode() { return ::GetErrorMode(); }

std::u16string GetSystemDirectory() {
  return Grown([](LPWSTR buffer, DWORD size) { return ::GetSystemDirectoryW(buffer, size); });
}

std::u16string GetWindowsDirectory() {
  return Grown([](LPWSTR buffer, DWORD size) { return ::GetWindowsDirectoryW(buffer, size); });
}

std::optional<std::u16string> SearchPath(std::u16string_view path, std::u16string_view fileName,
                                         std::u16string_view extension) {
  WideZ directories(path), name(fileName), suffix(extension);
  LPCWSTR searched = path.empty() ? nullptr : static_cast<LPCWSTR>(directories);
  LPCWSTR appended = extension.empty() ? nullptr : static_cast<LPCWSTR>(suffix);
  std::u16string found = Grown([&](LPWSTR buffer, DWORD size) {
    return ::SearchPathW(searched, name, appended, size, buffer, nullptr);
  });
  if (found.empty()) return std::nullopt;
  return found;
}

std::uint32_t GetPrivateProfileString(std::optional<std::u16string_view> appName,
                                      std::optional<std::u16string_view> keyName,
                                      std::u16string_view defaultValue, char16_t* returnedString,
                                      std::uint32_t size, std::u16string_view fileName) {
  WideZ section(appName.value_or(u"")), key(keyName.value_or(u""));
  return ::GetPrivateProfileStringW(appName ? static_cast<LPCWSTR>(section) : nullptr,
                                    keyName ? static_cast<LPCWSTR>(key) : nullptr,
                                    WideZ(defaultValue), reinterpret_cast<LPWSTR>(returnedString),
                                    size, WideZ(fileName));
}

}  // namespace platform
