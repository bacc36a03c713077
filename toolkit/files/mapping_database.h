// Taking over the address-mapping database (.CDX, .FPT, .DBF of one base
// name) of an earlier installation.
#pragma once

#include <string>
#include <string_view>

namespace files {

// Copies fileBase + each extension into newDirectory + the base name, never
// over an existing file, unless newDirectory is exactly fileBase's directory
// or that directory is gone. Returns the base name: fileBase from its last
// backslash on (the backslash included), or the whole of fileBase when it has
// none. Failures are only logged.
std::u16string MigrateMappingDatabase(std::u16string_view fileBase, std::u16string_view newDirectory);

}  // namespace files
