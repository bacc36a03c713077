// The hive import on arbitrary bytes: the file is read as RegRestoreKey reads
// it, and whatever reads as sound is a bounded tree.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "machine_admin/hive_reader.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// A sound tree is no deeper than the limit, and no key has an empty name or
// one with a backslash.
void CheckTree(const platform::posix::RegistryTree& key, int depth, bool root) {
  Check(depth <= platform::posix::kMaxHiveDepth);
  if (!root) Check(!key.name.empty() && key.name.find(u'\\') == std::u16string::npos);
  for (const auto& subkey : key.subkeys) CheckTree(subkey, depth + 1, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // hivex opens files by name: hand it the bytes as a file in memory.
  int fd = memfd_create("hive", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (write(fd, data, size) == static_cast<ssize_t>(size)) {
    platform::posix::RegistryTree tree;
    if (platform::posix::ReadHiveFile("/proc/self/fd/" + std::to_string(fd), &tree) ==
        platform::kSuccess) {
      CheckTree(tree, 0, true);
    }
  }
  close(fd);
  return 0;
}
