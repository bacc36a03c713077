// Value types and data as reg.exe writes and reads them on the command line:
// REG_SZ and REG_EXPAND_SZ as text, REG_MULTI_SZ as strings joined by "\0",
// REG_DWORD, REG_DWORD_BIG_ENDIAN and REG_QWORD as 0x-hex, everything else as
// hex bytes. Measured against Wine's reg.exe: REG_DWORD_BIG_ENDIAN holds the
// number's bytes as REG_DWORD does (0x01020304 is stored 04,03,02,01 and
// shown as 0x1020304), and REG_NONE given data holds it as text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentris::reg {

using Bytes = std::vector<std::uint8_t>;

// "REG_SZ" and the rest; other numbers as reg.exe shows them ("REG_0x1f").
std::string TypeName(std::uint32_t type);
// The types reg add takes, in any letter case: REG_SZ, REG_EXPAND_SZ,
// REG_MULTI_SZ, REG_DWORD (also as REG_DWORD_LITTLE_ENDIAN),
// REG_DWORD_BIG_ENDIAN, REG_QWORD, REG_BINARY and REG_NONE. Nothing for any
// other name, REG_LINK and the resource lists included.
std::optional<std::uint32_t> AddableTypeFromName(std::string_view name);

// The data column of reg query.
std::u16string DataText(std::uint32_t type, const Bytes& data);

// The data of reg add /d for a type; `separator` splits REG_MULTI_SZ, one at
// the end of the text is ignored, and an empty string among others is refused
// (it would end the list). Nothing when the text does not fit the type (not
// a number, not hex).
std::optional<Bytes> DataFromText(std::uint32_t type, std::u16string_view text, std::u16string_view separator);

// UTF-16LE bytes of a text, with or without the terminating NUL.
Bytes StringBytes(std::u16string_view text, bool terminated);
// The text of UTF-16LE bytes, up to the first NUL.
std::u16string BytesString(const Bytes& data);
// Little-endian bytes of a number.
Bytes NumberBytes(std::uint64_t value, std::size_t size);

}  // namespace zentris::reg
