// zentris-machine: administers an emulated Windows machine. The reg, sc and
// attrib commands follow the syntax and output of reg.exe, sc.exe and
// attrib.exe; the other commands and the options before them are parsed by
// CLI11 (common/command_line.h).
#include <iostream>
#include <string>
#include <vector>

#include "common/arguments.h"
#include "common/command_table.h"
#include "common/interrupted_restores.h"
#include "machine_use.h"
#include "platform/machine.h"

namespace {

const std::string kMoreHelp = std::string(zentris::cli::kMachineHelp) +
                              "\n"
                              "The reg, sc and attrib commands take the arguments of reg.exe, sc.exe and\n"
                              "attrib.exe and print what those print; \"/?\" after one of them (or after a\n"
                              "verb: zentris-machine reg query /?) gives its usage.\n"
                              "\n"
                              "Exit status:\n"
                              "  0  done\n"
                              "  1  the command failed (reg and attrib: a call failed, as on Windows; reg: a\n"
                              "     question not answered yes, so nothing was done)\n"
                              "  N  sc: the failed call's Win32 error number, as sc.exe's (the shell sees its\n"
                              "     low byte: 1060 shows as 36); a usage error of sc is 1639,\n"
                              "     ERROR_INVALID_COMMAND_LINE (shows as 103)\n"
                              "  2  a usage error, or a machine that cannot be used or is not there (only a\n"
                              "     command that changes the machine makes a new one, and says so)\n"
                              "  diff: 0 when nothing differs, 1 when something does, 2 when the two\n"
                              "  cannot be compared\n"
                              "\n" +
                              zentris::cli::FilesHelp(
                                  "machine-diff.md (snapshots, diff and its JSON),\n"
                                  "                            platform-differences.md") +
                              "\n"
                              "Examples:\n"
                              "  zentris-machine --machine /srv/m1 init\n"
                              "  zentris-machine reg query HKLM\\SOFTWARE\\KELDRIM /s\n"
                              "  zentris-machine reg export HKLM\\SOFTWARE\\KELDRIM ./keldrim.reg\n"
                              "  zentris-machine sc query KELDRIM.Quillex\n"
                              "  zentris-machine snapshot create before && zentris-machine diff before --json\n";

}  // namespace

int main(int argc, char** argv) {
  CLI::App program{"Administers an emulated Windows machine: its drives, registry, services and file attributes.",
                   "zentris-machine"};
  zentris::cli::SetUpProgram(program, kMoreHelp);
  zentris::cli::AddMachineOption(program);
  zentris::CommandSet commands(program);
  program.require_subcommand(1);
  if (auto exit = zentris::cli::Parse(program, zentris::Utf8Arguments(argc, argv))) return *exit;
  return commands.RunChosen([](const CLI::App& command) -> std::optional<int> {
    if (auto exit = zentris::CheckMachinePresence("zentris-machine", zentris::UseOfCommand(command))) return exit;
    if (auto exit = zentris::FinishInterruptedRestores("zentris-machine")) return exit;
    if (auto error = platform::PrepareMachine()) {
      std::cerr << "zentris-machine: cannot use the machine " << platform::MachineName() << ": " << *error << "\n";
      return zentris::cli::kUsageExit;
    }
    return std::nullopt;
  });
}
