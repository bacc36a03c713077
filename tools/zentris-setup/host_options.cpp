#include "host_options.h"

#include "common/command_line.h"
#include "common/connector_catalogs.h"
#include "common/help_text.h"
#include "status_text.h"
#include "toolkit/setup/setup_status.h"

namespace zentris {
namespace {

// The help's closing text: the libraries' parameters and sections and the
// meaning of each exit status come from the tables the libraries use.
std::string MoreHelp() {
  std::string text =
      "LIBRARY is a path, or a bare name (quillex_setup, tavrix_setup) looked up next to the host\n"
      "program, then in " ZENTRIS_LIBRARY_DIR_FROM_HOST
      " relative to it (where cmake --install puts the setup\n"
      "libraries); the platform's suffix (.so, .dll) is added when missing.\n"
      "\n"
      "The parameter text is the bytes of the --params files in order, then one line per NAME=VALUE\n"
      "(in the machine's ANSI code page). Each message the library passes to the host is printed on a\n"
      "line of its own. After the run the host tells on standard error how many lines of the setup\n"
      "log (LogPath) this run wrote that tell of an error, with the first few, and what a failure\n"
      "status means. A run whose Options does not name the library's component is told so.\n"
      "\n"
      "verify reads the archive log of an install with these parameters and the package, and tells\n"
      "of each installed file whether it is intact, changed (size, version, SHA-256 of the expanded\n"
      "member), kept (an install would keep it), missing or unrecorded; then of each registry value\n"
      "the install writes and of its service whether it is intact, differs or is missing. It changes\n"
      "nothing.\n"
      "\n";
  for (const auto* catalog : ConnectorCatalogs()) text += CatalogText(*catalog, kHelpWidth) + "\n";
  text += std::string(cli::kMachineHelp) + "\n" + "Exit status:\n" + "  0          the library returned status 0\n";
  for (const auto& status : setup::kStatusMeanings) {
    text += StatusLine("  " + std::to_string(-status.code), status.code, kHelpWidth);
  }
  text +=
      "  1          it returned any other failure status\n"
      "  2          a usage error, a machine that cannot be used, or a library that cannot be loaded\n"
      "             or has no such entry point\n"
      "  verify: 0 when the install is intact, 1 when a file, registry value or the service differs\n"
      "  or is missing, 2 when it cannot be checked (no parameters, a package or archive log that\n"
      "  cannot be read, a usage error)\n"
      "\n" +
      cli::FilesHelp(
          "machine-diff.md (what --preview --json holds),\n"
          "                            package-manifest.md, platform-differences.md") +
      "\n"
      "Examples:\n"
      "  zentris-setup params quillex_setup\n"
      "  zentris-setup install tavrix_setup --params install.params LOGDIRECTORY=D:\\Logs\n"
      "  zentris-setup --preview --summary upgrade quillex_setup --params C:\\Transfer\\upgrade.params\n"
      "  zentris-setup --verbose remove quillex_setup Options=QUILLEX TargetService=KELDRIM.Quillex\n"
      "  zentris-setup verify tavrix_setup --params install.params\n";
  return text;
}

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
  cli::SetUpProgram(program, MoreHelp());
  cli::AddMachineOption(program);
  program.add_flag_callback("--no-callback", [&options] { options.withCallback = false; },
                            "Pass the library no host callback");
  program.add_option("--context", options.context, "The context value passed to the library (default 1; 0: no messages)")
      ->type_name("N")
      ->check(cli::WholeNumber(INT32_MIN, INT32_MAX));
  program.add_flag("--verbose", options.verbose,
                   "After the run, print on standard error the lines it wrote to its setup log (LogPath)");
  program.add_flag("--quiet", options.quiet,
                   "No progress lines for the package copy (shown on standard error: on a terminal one line "
                   "kept up to date, else a line every 5 seconds)");
  CLI::Option* preview =
      program.add_flag("--preview", options.preview,
                       "Run on a throwaway copy of the machine and print what the run would change; the machine "
                       "itself stays as it is");
  CLI::Option* summary = program
                             .add_flag("--summary", options.previewSummary,
                                       "With --preview: print the counts of the changes per kind, not each change")
                             ->needs(preview);
  program
      .add_flag("--json", options.previewJson,
                "With --preview: print the changes as one JSON document (machine-diff.md), the host messages "
                "on standard error")
      ->needs(preview)
      ->excludes(summary);
  program.require_subcommand(1);

  const std::tuple<const char*, const char*, unsigned> entryPoints[] = {{"install", "Install", setup::kByInstall},
                                                                        {"upgrade", "Upgrade", setup::kByUpgrade},
                                                                        {"remove", "Remove", setup::kByRemove}};
  for (const auto& [name, symbol, mask] : entryPoints) {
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
    entry->callback([&options, symbol = symbol, mask = mask] {
      options.entryPoint = symbol;
      options.entryMask = mask;
    });
  }
  CLI::App* verify = cli::AddCommand(program, "verify",
                                     "Checks that an install with these parameters is still whole: its files, registry "
                                     "values and service",
                                     "Checks");
  verify->fallthrough();
  verify->add_option("LIBRARY", options.library, "quillex_setup or tavrix_setup (a bare name or a path)")
      ->required()
      ->type_name("")
      ->check(cli::kNotEmpty);
  verify->add_option("--params", options.parameterFiles, "The install's parameter file (- for standard input)")
      ->type_name("FILE|-")
      ->allow_extra_args(false)
      ->check(cli::kNotEmpty);
  verify->add_option("NAME=VALUE", options.assignments, "A parameter, after those of the files")
      ->type_name("")
      ->check(kAssignment);
  verify->add_flag("--json", options.json, "As one JSON document");
  verify->callback([&options] { options.verify = true; });
  CLI::App* params = cli::AddCommand(
      program, "params", "Prints the parameters a setup library reads and the package sections it installs", "Tables");
  params->add_option("LIBRARY", options.library, "quillex_setup or tavrix_setup (a bare name or a path)")
      ->required()
      ->type_name("")
      ->check(cli::kNotEmpty);
  params->add_flag("--json", options.json, "As one JSON document");
  params->callback([&options] { options.showParameters = true; });
  return cli::Parse(program, args, "command");
}

}  // namespace zentris
