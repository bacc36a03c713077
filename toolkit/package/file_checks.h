// What the copy looks at in a file that is already installed: its version
// text, how that compares with a package version, and its size.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace package {

// "major.minor.build.revision" from the file's fixed file version; 1, or 0
// with an empty text when the file has no readable version resource.
int GetFileVersionText(std::u16string_view path, std::u16string& out);

// 1 when the package's file is to be copied over the installed one, 0 when
// the installed one is the same or newer. Parts are compared as numbers from
// the left; a text that runs out of parts before the fourth means copy.
int CompareVersions(std::u16string_view package, std::u16string_view installed);

// The size of an existing file (its low 32 bits), or 0 when it cannot be had.
std::uint32_t GetFileSizeByName(std::u16string_view path);

}  // namespace package
