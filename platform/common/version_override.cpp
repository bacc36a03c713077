#include "platform/version.h"

namespace platform {

VersionOperations& VersionOverride() {
  static VersionOperations operations = RealVersion();
  return operations;
}

std::uint32_t GetFileVersionInfoSize(std::u16string_view fileName, std::uint32_t* handle) {
  return VersionOverride().getFileVersionInfoSize(fileName, handle);
}

bool GetFileVersionInfo(std::u16string_view fileName, std::uint32_t handle, std::uint32_t length,
                        void* data) {
  return VersionOverride().getFileVersionInfo(fileName, handle, length, data);
}

}  // namespace platform
