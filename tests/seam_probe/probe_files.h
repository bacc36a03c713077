// Small file helpers of the probe's file areas.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace probe {

// Writes a file of the given bytes (made anew); false when it cannot.
bool MakeFile(std::u16string_view path, std::string_view bytes = "x");
// The outcome of CreateFile: "ok" with the last error when it is not 0, or
// "err N"; the handle stays open in *kept when asked, else it is closed.
std::string Open(std::u16string_view path, std::uint32_t access, std::uint32_t share, std::uint32_t disposition,
                 std::uint32_t flags = 0, platform::Handle* kept = nullptr);
// The whole content of a file, or "(missing)".
std::string Content(std::u16string_view path);
// The path with its ASCII letters in upper case.
std::u16string UpperCaseCopy(std::u16string_view path);
// GetFileAttributes as text: "err N" or the attributes in hexadecimal.
std::string Attributes(std::u16string_view path);

}  // namespace probe
