// What Win32 makes of the names in a path before it looks anything up: the
// periods and blanks it strips from their ends, and the DOS device names
// that name a device in every directory. Measured under Wine:
// CreateFile("C:\d\x. .") opens C:\d\x, "C:\d.\x" is C:\d\x (one period goes
// from a name followed by a separator, blanks stay), and "C:\d\aux.dll" is
// the serial port AUX.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::posix {

// Strips, in the components of a path taken apart, what Win32 strips: a
// component followed by a separator loses a single trailing period ("d." but
// not "d.."); the last one, when the path does not end in a separator, loses
// all its trailing periods and blanks, and goes when nothing is left of it
// ("C:\d\..." is C:\d). The component before one that went was followed by
// a separator, so the path then ends in one ("C:\ \ " is C:\ \, the
// directory named by a blank). A last component holding a wildcard is a
// pattern and is left as it is.
void StripTrailingPeriodsAndBlanks(std::vector<std::u16string>& components, bool& endsInSeparator);

enum class DosDevice {
  kNone,
  kNull,     // NUL
  kConsole,  // CON
  kPort,     // AUX, PRN, COM1-COM9, LPT1-LPT9
};

// The device a path's last component names, in any letter case: the part
// before its first period, blanks at its end aside ("con .txt" is CON).
DosDevice DosDeviceOf(std::u16string_view component);

}  // namespace platform::posix
