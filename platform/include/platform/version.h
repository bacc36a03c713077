// File version information (version.dll): the version resource of an
// executable or DLL, and the fixed file information inside it.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/status.h"

namespace platform {

// VS_FIXEDFILEINFO, field for field: 13 little-endian 32-bit words.
struct VsFixedFileInfo {
  std::uint32_t signature;  // kFixedFileInfoSignature
  std::uint32_t structVersion;
  std::uint32_t fileVersionMS;  // high half: major, low half: minor
  std::uint32_t fileVersionLS;  // high half: build, low half: revision
  std::uint32_t productVersionMS;
  std::uint32_t productVersionLS;
  std::uint32_t fileFlagsMask;
  std::uint32_t fileFlags;
  std::uint32_t fileOS;
  std::uint32_t fileType;
  std::uint32_t fileSubtype;
  std::uint32_t fileDateMS;
  std::uint32_t fileDateLS;
};
static_assert(sizeof(VsFixedFileInfo) == 52);
inline constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BD;

// GetFileVersionInfoSizeW: the size in bytes of the file's version
// information, 0 on failure with CreateFile's status for a file that cannot be
// opened for reading (2, 3, 5, 32) and 1812 for a file without a readable
// version resource. *handle, when given, is set to 0.
std::uint32_t GetFileVersionInfoSize(std::u16string_view fileName, std::uint32_t* handle);

// GetFileVersionInfoW: copies the version information block (VS_VERSIONINFO)
// into data, cut to length bytes when it is longer. handle is ignored.
bool GetFileVersionInfo(std::u16string_view fileName, std::uint32_t handle, std::uint32_t length,
                        void* data);

// VerQueryValueW over a block that GetFileVersionInfo filled. subBlock "\"
// gives the VsFixedFileInfo (length in bytes); "\StringFileInfo\LANGCP\Name"
// a string (length in characters); "\VarFileInfo\Translation" the language
// words. *buffer points into block. Check *length before reading the value.
bool VerQueryValue(const void* block, std::u16string_view subBlock, const void** buffer,
                   std::uint32_t* length);

}  // namespace platform
