// Writes small but valid PE DLLs (32- or 64-bit) whose only section holds a
// version resource, for tests that need shared and system DLLs with versions.
// Written from the PE and VS_VERSIONINFO layouts on its own, so that it can
// check the platform's reader rather than agree with it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zentris::test {

struct PeVersion {
  std::array<std::uint16_t, 4> fileVersion{1, 0, 0, 0};  // major, minor, build, revision
  std::array<std::uint16_t, 4> productVersion{1, 0, 0, 0};
  bool pe32Plus = false;        // a 64-bit (x64) image instead of a 32-bit (x86) one
  bool withResource = true;     // false: a DLL with an empty resource directory
  std::uint16_t language = 0x0409;
};

// A PE whose file and product versions are both a.b.c.d.
PeVersion PeWithVersion(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d);

// The bytes of the DLL. Its version block carries the fixed file information,
// a StringFileInfo table 040904b0 with FileVersion and ProductVersion
// ("1.2.3.4"), and VarFileInfo\Translation.
std::string BuildVersionedPe(const PeVersion& version);

// Writes BuildVersionedPe(version) to a host file, creating or replacing it.
void WriteVersionedPe(const std::string& hostPath, const PeVersion& version);

}  // namespace zentris::test
