// This process's Windows command line and program path.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../common/command_line_rules.h"
#include "child_environment.h"
#include "machine_admin/machine.h"
#include "platform/process.h"
#include "platform/text.h"

namespace platform {
namespace {

// The variables set by the parent's CreateProcess, when they are meant for
// this process.
const char* FromParent(const char* name) {
  const char* parent = std::getenv(posix::kParentVariable);
  if (!parent || std::to_string(getppid()) != parent) return nullptr;
  return std::getenv(name);
}

std::vector<std::string> OwnArgv() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> argv;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    argv.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return argv;
}

}  // namespace

std::u16string GetModuleFileName() {
  if (const char* image = FromParent(posix::kImagePathVariable)) return Utf8ToWide(image);
  const posix::Machine* machine = posix::CurrentMachine();
  if (!machine) return {};
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return machine->WindowsPathOf(std::string(buffer, static_cast<std::size_t>(n))).value_or(u"");
}

std::u16string GetCommandLine() {
  if (const char* line = FromParent(posix::kCommandLineVariable)) return Utf8ToWide(line);
  // Started by the host: the program's name and the arguments, quoted where
  // they need it.
  std::vector<std::string> argv = OwnArgv();
  std::u16string program = GetModuleFileName();
  if (program.empty() && !argv.empty()) program = Utf8ToWide(argv[0]);
  std::u16string line = QuoteArgument(program);
  for (std::size_t i = 1; i < argv.size(); ++i) line += u" " + QuoteArgument(Utf8ToWide(argv[i]));
  return line;
}

}  // namespace platform
