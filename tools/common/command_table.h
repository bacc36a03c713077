// Subcommands of a tool, each in a file of its own, registered at start-up:
//
//   static const zentris::CommandRegistration reg{"reg", "reg query|add|...", RunReg};
#pragma once

#include <string>
#include <vector>

namespace zentris {

using CommandFunction = int (*)(const std::vector<std::string>& args);

struct Command {
  std::string name;
  std::string usage;
  CommandFunction run;
};

std::vector<Command>& Commands();

struct CommandRegistration {
  CommandRegistration(std::string name, std::string usage, CommandFunction run) {
    Commands().push_back({std::move(name), std::move(usage), run});
  }
};

}  // namespace zentris
