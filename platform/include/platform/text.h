// Text conversions at the edges of the system. Inside, text is UTF-16.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The machine's ANSI code page (1252 unless the machine says otherwise).
unsigned AnsiCodePage();

// MultiByteToWideChar(CP_ACP, ...): 8-bit text in the ANSI code page to UTF-16.
// Every byte converts; bytes without a mapping keep their value as a code unit.
std::u16string AnsiToWide(std::string_view text);

// WideCharToMultiByte(CP_ACP, ...): UTF-16 to the ANSI code page; a
// character without a form there becomes '?'.
std::string WideToAnsi(std::u16string_view text);

// wcstombs in the C runtime's default locale: each code unit up to U+00FF
// becomes the byte of the same value; any other makes the whole text
// unconvertible.
std::optional<std::string> WideToDefaultLocale(std::u16string_view text);

// UTF-8 at the host side (host file names, terminal output of the tools).
std::u16string Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::u16string_view text);

// Plain ASCII literal to UTF-16, for messages built in code.
std::u16string Widen(std::string_view ascii);

// Case folding as the registry and file system compare names.
char16_t FoldCase(char16_t c);
bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b);
std::u16string UpperCase(std::u16string_view text);

}  // namespace platform
