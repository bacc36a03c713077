#include <cstring>
#include <vector>

#include "platform/files.h"
#include "platform/version.h"
#include "toolkit/package/file_checks.h"
#include "toolkit/package/package_file.h"

namespace package {
namespace {
std::u16string Decimal(std::uint32_t value) {
  std::u16string text;
  do {
    text.insert(text.begin(), static_cast<char16_t>(u'0' + value % 10));
    value /= 10;
  } while (value);
  return text;
}
}  // namespace

int GetFileVersionText(std::u16string_view path, std::u16string& out) {
  out.clear();
  std::uint32_t handle = 0;
  std::uint32_t size = platform::GetFileVersionInfoSize(path, &handle);
  if (size == 0) return 0;
  std::vector<std::uint8_t> block(std::size_t{size} * 2);
  if (!platform::GetFileVersionInfo(path, handle, static_cast<std::uint32_t>(block.size()),
                                    block.data()))
    return 0;
  const void* value = nullptr;
  std::uint32_t length = 0;
  if (!platform::VerQueryValue(block.data(), u"\\", &value, &length) ||
      length < sizeof(platform::VsFixedFileInfo))
    return 0;
  platform::VsFixedFileInfo fixed;
  std::memcpy(&fixed, value, sizeof fixed);
  out = Decimal(fixed.fileVersionMS >> 16) + u"." + Decimal(fixed.fileVersionMS & 0xFFFF) + u"." +
        Decimal(fixed.fileVersionLS >> 16) + u"." + Decimal(fixed.fileVersionLS & 0xFFFF);
  return 1;
}

std::uint32_t GetFileSizeByName(std::u16string_view path) {
  if (path.empty()) return 0;
  OwnedFile file(path, platform::kGenericRead | platform::kGenericWrite, platform::kFileShareRead,
                 platform::kOpenExisting);
  if (!file.IsOpen()) return 0;
  std::uint32_t size = platform::GetFileSize(file.Get(), nullptr);
  return size == platform::kInvalidFileSize ? 0 : size;
}

}  // namespace package
