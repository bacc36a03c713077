// Packages made in memory for tests and benchmarks, written with the
// package engine's own record classes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/package/zip_file.h"

namespace zentris::test {

// A member of kind 0 storing `data` uncompressed, with its size recorded.
package::CZIPFile PackageMember(std::u16string section, std::u16string fileName, std::string data);
// The same member stored SZDD-compressed, as the package tool stores it: the
// copy expands it through LZ.
package::CZIPFile CompressedPackageMember(std::u16string section, std::u16string fileName, std::string data);

// The header (format, member count) and each member in order.
std::string PackageBytes(const std::vector<package::CZIPFile>& members, std::uint16_t format = 2);

// The stored form of one member alone.
std::string MemberBytes(const package::CZIPFile& member);

}  // namespace zentris::test
