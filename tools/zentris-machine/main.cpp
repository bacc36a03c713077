// zentris-machine: administers an emulated Windows machine. The subcommands
// follow the syntax and output of reg.exe, sc.exe and attrib.exe.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "common/arguments.h"
#include "common/command_table.h"
#include "platform/machine.h"

namespace {

void PrintUsage() {
  auto commands = zentris::Commands();
  std::sort(commands.begin(), commands.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  std::cerr << "usage: zentris-machine [--machine DIR] COMMAND ...\n";
  for (const auto& c : commands) std::cerr << "  " << c.usage << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args = zentris::Utf8Arguments(argc, argv);
  if (args.size() >= 2 && args[0] == "--machine") {
    platform::SelectMachine(args[1]);
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty() || args[0] == "--help" || args[0] == "help") {
    PrintUsage();
    return args.empty() ? 2 : 0;
  }
  for (const auto& command : zentris::Commands()) {
    if (command.name == args[0]) {
      if (auto error = platform::PrepareMachine()) {
        std::cerr << "zentris-machine: cannot use the machine " << platform::MachineName() << ": "
                  << *error << "\n";
        return 2;
      }
      return command.run(std::vector<std::string>(args.begin() + 1, args.end()));
    }
  }
  std::cerr << "zentris-machine: unknown command '" << args[0] << "'\n";
  PrintUsage();
  return 2;
}
