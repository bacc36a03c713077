// machine.conf and path resolution on it. The input up to its first NUL is a
// machine.conf, loaded from a machine directory as every tool loads it; the
// rest, split at NULs, are paths resolved on that machine beside a fixed set
// of relative, drive-relative, rooted and network ones. A loaded machine's
// directories are full paths, and every path resolves to a full path that
// resolves to itself.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machine_admin/machine.h"
#include "platform/text.h"
#include "throwaway_root.h"

namespace {

using platform::posix::Machine;
using platform::posix::WindowsPath;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

const char16_t* const kProbes[] = {u"",        u"x.txt", u".",        u"..\\..\\..",     u"C:",  u"c:x\\..\\y",
                                   u"D:",      u"\\",    u"\\Temp",   u"/a//b/./c/",     u"\\\\", u"\\\\srv\\share\\..\\..",
                                   u"C:\\a\\b"};

void CheckResolved(const Machine& machine, std::u16string_view path) {
  WindowsPath full = machine.Resolve(path);
  Check(full.network || (full.drive >= 'A' && full.drive <= 'Z'));
  for (const auto& component : full.components) {
    Check(!component.empty() && component != u"." && component != u"..");
    Check(component.find_first_of(u"\\/") == std::u16string::npos);
  }
  // Win32 strips less from a name before a separator: the full path keeps its own.
  WindowsPath again = machine.Resolve(full.Text() + (full.endsInSeparator ? u"\\" : u""));
  Check(again.Text() == full.Text() && again.endsInSeparator == full.endsInSeparator);
}

std::string root;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  root = fuzz::MakeThrowawayRoot("machine-conf-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  std::size_t nul = input.find('\0');
  {
    std::ofstream conf(root + "/machine.conf", std::ios::binary | std::ios::trunc);
    conf << input.substr(0, nul);
  }
  Machine machine;
  if (!Machine::Load(root, machine)) return 0;  // refused with its reason

  const auto& config = machine.Config();
  for (const auto* directory : {&config.windowsDirectory, &config.systemDirectory, &config.currentDirectory}) {
    Check(machine.Resolve(*directory).Text() == *directory);
  }
  for (const auto& entry : config.path) CheckResolved(machine, entry);
  for (const char16_t* probe : kProbes) CheckResolved(machine, probe);
  while (nul != std::string::npos) {
    std::size_t next = input.find('\0', nul + 1);
    CheckResolved(machine, platform::Utf8ToWide(input.substr(nul + 1, next == std::string::npos ? next : next - nul - 1)));
    nul = next;
  }
  return 0;
}
