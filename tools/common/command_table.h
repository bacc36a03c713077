// Subcommands of a tool, each in a file of its own, registered at start-up.
//
// A command parsed by CLI11 declares its arguments and options on its
// subcommand and returns what runs it once they are parsed:
//
//   zentris::CommandRunner DefineList(CLI::App& command) {
//     auto package = std::make_shared<std::string>();
//     command.add_option("PACKAGE", *package, "The package")->required();
//     return [package] { return List(*package); };
//   }
//   const zentris::CommandRegistration registration{"list", "List the members", DefineList};
//
// A command in the syntax of a Windows tool (reg, sc, attrib) gets its
// arguments as they stand, "-h" included; its help function gives the text
// for arguments that ask for help ("/?"), printed without touching the
// machine:
//
//   const zentris::RawCommandRegistration registration{"reg", "The registry, as reg.exe", RunReg, RegHelp};
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/command_line.h"

namespace zentris {

using CommandRunner = std::function<int()>;
using CommandDefinition = std::function<CommandRunner(CLI::App& command)>;
using RawCommandFunction = int (*)(const std::vector<std::string>& args);
using RawHelpFunction = std::optional<std::string> (*)(const std::vector<std::string>& args);

struct Command {
  std::string name;
  std::string summary;  // one line, for the tool's help
  CommandDefinition define;
  RawHelpFunction help = nullptr;
};

std::vector<Command>& Commands();

struct CommandRegistration {
  CommandRegistration(std::string name, std::string summary, CommandDefinition define) {
    Commands().push_back({std::move(name), std::move(summary), std::move(define)});
  }
};

// The definition of a command that takes only required operands (name and
// description each), run with their values in order.
struct Operand {
  std::string name;
  std::string description;
};
CommandDefinition WithOperands(std::vector<Operand> operands, RawCommandFunction run);

struct RawCommandRegistration {
  RawCommandRegistration(std::string name, std::string summary, RawCommandFunction run,
                         RawHelpFunction help = nullptr);
};

// The registered commands as subcommands of a program (added in name order).
// After a successful parse, RunChosen runs the one the command line named:
// first `prepare` with the chosen command (which gives an exit status when
// the command cannot run), unless a raw command's arguments only ask for its
// help.
class CommandSet {
 public:
  using Prepare = std::function<std::optional<int>(const CLI::App& command)>;
  explicit CommandSet(CLI::App& program);
  int RunChosen(const Prepare& prepare = {}) const;

 private:
  struct Entry {
    CLI::App* app;
    CommandRunner run;
    RawHelpFunction help;
  };
  std::vector<Entry> commands_;
};

}  // namespace zentris
