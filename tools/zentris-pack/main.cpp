// zentris-pack: builds, lists and verifies package archives, and compresses
// and expands files in the SZDD format.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "common/command_table.h"
#include "manifest.h"
#include "platform/machine.h"

namespace {

void PrintUsage(std::ostream& out, bool full) {
  auto commands = zentris::Commands();
  std::sort(commands.begin(), commands.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  out << "usage: zentris-pack [--machine DIR] COMMAND ...\n";
  for (const auto& c : commands) out << "  " << c.usage << "\n";
  if (!full) return;
  out << "\n--machine chooses the machine whose ANSI code page reads 8-bit strings.\n"
         "Exit status: 0 done, 1 failed, 2 usage.\n\n"
      << pack::kManifestHelp;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 2 && args[0] == "--machine") {
    platform::SelectMachine(args[1]);
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty() || args[0] == "--help" || args[0] == "help") {
    PrintUsage(args.empty() ? std::cerr : std::cout, !args.empty());
    return args.empty() ? 2 : 0;
  }
  for (const auto& command : zentris::Commands())
    if (command.name == args[0]) return command.run({args.begin() + 1, args.end()});
  std::cerr << "zentris-pack: unknown command '" << args[0] << "'\n";
  PrintUsage(std::cerr, false);
  return 2;
}
