// scenario-hive FILE: writes an empty registry hive (regf, the root key
// alone) made by the machine's own hive code, for hivexsh to fill. The tests
// and scenarios make every hive they read this way, so hivex, not our writer,
// writes the keys and values our reader meets.
#include <fstream>
#include <iostream>

#include "machine_admin/empty_hive.h"

namespace {
// 2020-01-01 00:00 UTC as a FILETIME: a fixed stamp, so that the file is the
// same on every run.
constexpr std::uint64_t kFixedFiletime = 132223104000000000ULL;
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: scenario-hive FILE\n";
    return 2;
  }
  auto bytes = platform::posix::EmptyHive(kFixedFiletime);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::cerr << "scenario-hive: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
