#include "host_options.h"

#include "common/command_line.h"

namespace zentris {
namespace {

const std::string kMoreHelp = std::string(
    "LIBRARY is a path, or a bare name (quillex_setup, tavrix_setup) looked up\n"
    "next to the host program, then in " ZENTRIS_LIBRARY_DIR_FROM_HOST " relative to it (where\n"
    "cmake --install puts the setup libraries); the platform's suffix (.so,\n"
    ".dll) is added when missing.\n"
    "\n"
    "The parameter text is the bytes of the --params files in order, then one\n"
    "line per NAME=VALUE (in the machine's ANSI code page). Each message the\n"
    "library passes to the host is printed on a line of its own.\n"
    "\n") + cli::kMachineHelp + "\n"
    "Exit status:\n"
    "  0          the library returned status 0\n"
    "  7, 9, 12   it returned -7, -9 or -12\n"
    "  1          it returned any other failure status\n"
    "  2          a usage error, a machine that cannot be used, or a library that\n"
    "             cannot be loaded or has no such entry point\n";

bool IsAssignment(const std::string& word) {
  std::size_t equals = word.find('=');
  return equals != std::string::npos && equals > 0;
}

const CLI::Validator kAssignment(
    [](const std::string& word) { return IsAssignment(word) ? std::string() : "expected NAME=VALUE, not '" + word + "'"; },
    "", "NAME=VALUE");

}  // namespace

std::optional<int> ParseHostOptions(const std::vector<std::string>& args, HostOptions& options) {
  CLI::App program{"The setup host: loads a setup library, calls its Install, Upgrade or Remove entry point\n"
                   "with a parameter text, prints the messages it passes to the host and exits with its status.",
                   "zentris-setup"};
  cli::SetUpProgram(program, kMoreHelp);
  cli::AddMachineOption(program);
  program.add_flag_callback("--no-callback", [&options] { options.withCallback = false; },
                            "Pass the library no host callback");
  program.add_option("--context", options.context, "The context value passed to the library (default 1; 0: no messages)")
      ->type_name("N")
      ->check(cli::WholeNumber(INT32_MIN, INT32_MAX));
  program.add_flag("--verbose", options.verbose,
                   "After the run, print on standard error the lines it wrote to its setup log (LogPath)");
  program.add_flag("--preview", options.preview,
                   "Run on a throwaway copy of the machine and print what the run would change; the machine "
                   "itself stays as it is");
  program.require_subcommand(1);

  const std::pair<const char*, const char*> entryPoints[] = {
      {"install", "Install"}, {"upgrade", "Upgrade"}, {"remove", "Remove"}};
  for (const auto& [name, symbol] : entryPoints) {
    CLI::App* entry = cli::AddCommand(program, name, std::string("Calls the library's ") + symbol, "Entry points");
    entry->fallthrough();
    entry->add_option("LIBRARY", options.library, "The setup library: a path or a bare name")
        ->required()
        ->type_name("")
        ->check(cli::kNotEmpty);
    entry->add_option("--params", options.parameterFiles, "A parameter file (- for standard input); may be repeated")
        ->type_name("FILE|-")
        ->allow_extra_args(false)  // one file each time, the parameters after it stay parameters
        ->check(cli::kNotEmpty);
    entry->add_option("NAME=VALUE", options.assignments, "A parameter, after those of the files")
        ->type_name("")
        ->check(kAssignment);
    entry->callback([&options, symbol = symbol] { options.entryPoint = symbol; });
  }
  return cli::Parse(program, args, "entry point");
}

}  // namespace zentris
