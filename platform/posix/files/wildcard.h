// Matching names against FindFirstFile patterns, by the rules Win32 keeps
// from MS-DOS.
#pragma once

#include <string>
#include <string_view>

namespace platform::posix {

// True when the pattern has a wildcard ("*" or "?").
bool HasWildcard(std::u16string_view pattern);

// A Win32 pattern as the file system matches it: "*.*" is "*"; "?" matches
// one character, or none before a period or at the end of the name; a "*"
// before a period stops at the name's last period; a period before "?" or
// "*", or at the end, also matches the end of a name without one. So "*."
// matches names without an extension, "a.*" matches "a", "???.*" matches
// "ab". Letter case is ignored. A name that is no 8.3 name also matches
// through its short form (as on an NTFS drive that makes short names, the
// Windows system drive), so "*.txt" matches "a.txtx" (short "A~1.TXT").
bool MatchesPattern(std::u16string_view pattern, std::u16string_view name);

// The 8.3 short form of a long name ("ABCDEF~1.TXT"), or the name itself
// when it is an 8.3 name already. The "~1" is the first number NTFS tries.
std::u16string ShortForm(std::u16string_view name);

}  // namespace platform::posix
