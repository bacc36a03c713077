#include "machine_use.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace zentris {
namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool IsMachinePath(const std::string& path) {
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// reg export and save write their FILE: a change when it is on the machine.
MachineUse RegUse(const std::vector<std::string>& args) {
  if (args.empty()) return MachineUse::kReads;
  std::string verb = Lower(args[0]);
  if (verb == "query") return MachineUse::kReads;
  if (verb == "export" || verb == "save") {
    return args.size() > 2 && IsMachinePath(args[2]) ? MachineUse::kChanges : MachineUse::kReads;
  }
  static const std::set<std::string> changing = {"add", "delete", "import", "restore"};
  return changing.count(verb) ? MachineUse::kChanges : MachineUse::kReads;
}

MachineUse ScUse(const std::vector<std::string>& args) {
  static const std::set<std::string> changing = {"create", "start", "stop", "delete", "config", "control"};
  return !args.empty() && changing.count(Lower(args[0])) ? MachineUse::kChanges : MachineUse::kReads;
}

// attrib changes something only with +X or -X.
MachineUse AttribUse(const std::vector<std::string>& args) {
  bool changes = std::any_of(args.begin(), args.end(), [](const std::string& arg) {
    return arg.size() == 2 && (arg[0] == '+' || arg[0] == '-') && std::isalpha(static_cast<unsigned char>(arg[1]));
  });
  return changes ? MachineUse::kChanges : MachineUse::kReads;
}

}  // namespace

MachineUse UseOfCommand(const CLI::App& command) {
  const std::string& name = command.get_name();
  if (name == "reg") return RegUse(command.remaining());
  if (name == "sc") return ScUse(command.remaining());
  if (name == "attrib") return AttribUse(command.remaining());
  if (name == "init") return MachineUse::kChanges;
  // Commands with commands of their own: all but the listing change the machine.
  auto chosen = command.get_subcommands();
  if (!chosen.empty()) return chosen.front()->get_name() == "list" ? MachineUse::kReads : MachineUse::kChanges;
  return MachineUse::kReads;  // diff, hostpath
}

}  // namespace zentris
