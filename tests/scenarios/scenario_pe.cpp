// scenario-pe FILE MAJOR.MINOR.BUILD.REVISION: writes a small DLL with that
// file version, for the packages of the end-to-end scenarios.
#include <cstdio>
#include <iostream>
#include <string>

#include "support/pe_builder.h"

int main(int argc, char** argv) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (argc != 3 || std::sscanf(argv[2], "%u.%u.%u.%u", &a, &b, &c, &d) != 4 || a > 65535 || b > 65535 ||
      c > 65535 || d > 65535) {
    std::cerr << "usage: scenario-pe FILE MAJOR.MINOR.BUILD.REVISION\n";
    return 2;
  }
  auto part = [](unsigned v) { return static_cast<std::uint16_t>(v); };
  zentris::test::WriteVersionedPe(argv[1], zentris::test::PeWithVersion(part(a), part(b), part(c), part(d)));
  return 0;
}
