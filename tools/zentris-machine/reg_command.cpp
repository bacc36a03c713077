// reg: the registry of the machine, with the syntax and output of reg.exe.
// The verbs register themselves (reg_verbs.h); their "/?" help is in
// reg_help.cpp.
#include <algorithm>

#include "common/command_table.h"
#include "reg_verbs.h"
#include "windows_help.h"

namespace {

const zentris::reg::Verb* FindVerb(const std::vector<std::string>& args) {
  if (args.empty()) return nullptr;
  auto& verbs = zentris::reg::Verbs();
  std::string verb = zentris::reg::AsciiLower(args[0]);
  auto found = std::find_if(verbs.begin(), verbs.end(), [&](const auto& v) { return v.name == verb; });
  return found == verbs.end() ? nullptr : &*found;
}

// reg /?, and reg VERB /? for each verb.
std::optional<std::string> Help(const std::vector<std::string>& args) {
  if (!args.empty() && zentris::help::IsHelpWord(args[0])) return zentris::help::RegHelp("");
  const auto* verb = FindVerb(args);
  if (!verb || !zentris::help::AsksForHelp({args.begin() + 1, args.end()})) return std::nullopt;
  return zentris::help::RegHelp(verb->name).value_or("\n" + verb->usage + "\n");
}

int RunReg(const std::vector<std::string>& args) {
  const auto* verb = FindVerb(args);
  if (!verb) return zentris::reg::Fail("Invalid syntax.\nType \"REG /?\" for usage.");
  return verb->run({args.begin() + 1, args.end()});
}

const zentris::RawCommandRegistration registration{
    "reg",
    "Queries and changes the registry, as reg.exe (reg /? for its usage); the FILE of export, import, save and "
    "restore is a path on the machine when it begins with a drive letter (C:\\Backup\\rules.reg), else a host "
    "path from the shell's directory",
    RunReg, Help};

}  // namespace
