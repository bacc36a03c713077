// zentris-pack: builds, lists and verifies package archives, and compresses
// and expands files in the SZDD format.
#include <string>
#include <vector>

#include "common/command_table.h"
#include "common/machine_presence.h"
#include "manifest.h"

namespace {

const std::string kMoreHelp =
    "--machine chooses the machine whose ANSI code page reads the manifest's 8-bit\n"
    "strings (else ZENTRIS_MACHINE, else the default machine).\n"
    "\n" +
    std::string(zentris::cli::kMachineHelp) +
    "\n"
    "Exit status:\n"
    "  0  done\n"
    "  1  the command failed (a fault in a manifest, a package or a file)\n"
    "  2  a usage error\n"
    "\n" +
    std::string(pack::kManifestHelp) + "\n" + zentris::cli::FilesHelp("package-manifest.md (the manifest's fields)") +
    "\n"
    "Examples:\n"
    "  zentris-pack build quillex.manifest -o C:\\Transfer\\quillex.pkg\n"
    "  zentris-pack list C:\\Transfer\\quillex.pkg --json\n"
    "  zentris-pack verify ./quillex.pkg\n";

}  // namespace

// The arguments as main() has them: host files are opened with fopen, which
// takes them in the same (ANSI) encoding on Windows.
int main(int argc, char** argv) {
  CLI::App program{"Builds, lists and verifies package archives; compresses and expands SZDD files.",
                   "zentris-pack"};
  zentris::cli::SetUpProgram(program, kMoreHelp);
  zentris::cli::AddMachineOption(program);
  zentris::CommandSet commands(program);
  program.require_subcommand(1);
  if (auto exit = zentris::cli::Parse(program, {argv + 1, argv + argc})) return *exit;
  // The machine is only read (its code page).
  return commands.RunChosen(
      [](const CLI::App&) { return zentris::CheckMachinePresence("zentris-pack", zentris::MachineUse::kReads); });
}
