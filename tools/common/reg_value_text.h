// Value types and data as reg.exe writes and reads them on the command line:
// REG_SZ and REG_EXPAND_SZ as text, REG_MULTI_SZ as strings joined by "\0",
// REG_DWORD and REG_QWORD as 0x-hex, everything else as hex bytes.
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
std::optional<std::uint32_t> TypeFromName(std::string_view name);

// The data column of reg query.
std::u16string DataText(std::uint32_t type, const Bytes& data);

// The data of reg add /d for a type; `separator` splits REG_MULTI_SZ.
// Nothing when the text does not fit the type (not a number, not hex).
std::optional<Bytes> DataFromText(std::uint32_t type, std::u16string_view text,
                                  std::u16string_view separator);

// UTF-16LE bytes of a text, with or without the terminating NUL.
Bytes StringBytes(std::u16string_view text, bool terminated);
// The text of UTF-16LE bytes, up to the first NUL.
std::u16string BytesString(const Bytes& data);
// Little-endian bytes of a number.
Bytes NumberBytes(std::uint64_t value, std::size_t size);

}  // namespace zentris::reg
