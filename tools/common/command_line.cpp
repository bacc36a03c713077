#include "common/command_line.h"

#include <algorithm>
#include <charconv>
#include <iostream>
#include <regex>
#include <sstream>

#include "common/help_text.h"
#include "common/machine_presence.h"

#include "platform/machine.h"

#ifndef ZENTRIS_VERSION
#error "the build gives the project's version as ZENTRIS_VERSION"
#endif

namespace zentris::cli {
namespace {

constexpr std::size_t kNameColumn = 28;  // where CLI11 puts an option's description

// The words of a text in lines that end before the help's width, the
// breaks as CLI11 indents them (to the description's column).
std::string WrappedDescription(const std::string& text) {
  std::string wrapped = Wrapped("", 0, text, kHelpWidth - kNameColumn);
  if (!wrapped.empty() && wrapped.back() == '\n') wrapped.pop_back();
  return wrapped;
}

// CLI11's layout, with the words of these tools, within kHelpWidth columns.
class ToolFormatter : public CLI::Formatter {
 public:
  ToolFormatter() {
    label("SUBCOMMAND", "COMMAND");
    label("Positionals", "Arguments");
    label("REQUIRED", "(required)");
    column_width(kNameColumn);
  }
  std::string make_option_desc(const CLI::Option* option) const override {
    return WrappedDescription(option->get_description());
  }
  std::string make_subcommand(const CLI::App* command) const override {
    std::stringstream out;
    CLI::detail::format_help(out, command->get_display_name(true), WrappedDescription(command->get_description()),
                             kNameColumn);
    return out.str();
  }
  std::string make_description(const CLI::App* app) const override {
    std::string text = app->get_description();
    if (text.empty()) return {};
    // Its own line breaks stay: each line is wrapped on its own.
    std::string out;
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      out += Wrapped("", 0, std::string_view(text).substr(start, end - start), kHelpWidth);
      start = end + 1;
    }
    return out;
  }
};

std::string OneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

// CLI11 takes an empty "--name=" as "--name" and its value from the next
// argument; here it is a value missing. Only the words before the first
// Windows-syntax command (and before "--") are options of the program.
std::optional<std::string> EmptyLongValue(const CLI::App& program, const std::vector<std::string>& args) {
  for (const auto& arg : args) {
    if (arg == "--") return std::nullopt;
    auto raw = program.get_subcommands(
        [&](const CLI::App* command) { return command->get_prefix_command() && command->check_name(arg); });
    if (!raw.empty()) return std::nullopt;
    if (arg.size() > 3 && arg.compare(0, 2, "--") == 0 && arg.find('=') == arg.size() - 1) {
      return arg.substr(0, arg.size() - 1) + ": a value is needed after '='";
    }
  }
  return std::nullopt;
}

std::string CommandNames(const CLI::App& program) {
  std::vector<std::string> names;
  for (const auto* command : program.get_subcommands([](const CLI::App*) { return true; })) {
    names.push_back(command->get_name());
  }
  std::sort(names.begin(), names.end());
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// The command the command line chose, the deepest one when commands have
// commands of their own (drive add).
const CLI::App& Chosen(const CLI::App& program) {
  const CLI::App* app = &program;
  while (!app->get_subcommands().empty()) app = app->get_subcommands().front();
  return *app;
}

bool HasCommands(const CLI::App& app) {
  return !app.get_subcommands([](const CLI::App*) { return true; }).empty();
}

std::string Path(const CLI::App& app) {
  std::string path;
  for (const CLI::App* a = &app; a->get_parent(); a = a->get_parent()) {
    path = a->get_name() + (path.empty() ? "" : " " + path);
  }
  return path.empty() ? "" : path + ": ";
}

// The usage error told in words of the program: a word where a command was
// expected is an unknown command, a word too many is named as one.
std::string Describe(const CLI::App& program, const CLI::ParseError& error, const std::string& noun) {
  const CLI::App& chosen = Chosen(program);
  std::string where = Path(chosen);
  auto nounOf = [&](const CLI::App& app) { return &app == &program ? noun : std::string("command"); };
  // The words left over, by the command (or the program) they were given to.
  const CLI::App* holder = &chosen;
  while (holder->remaining().empty() && holder->get_parent()) holder = holder->get_parent();
  auto extras = holder->remaining();
  // A missing command is told only when no word stood where it belongs.
  bool commandMissing = dynamic_cast<const CLI::RequiredError*>(&error) && HasCommands(chosen) &&
                        chosen.get_subcommands().empty() && chosen.get_require_subcommand_min() > 0;
  if ((dynamic_cast<const CLI::ExtrasError*>(&error) || commandMissing) && !extras.empty() &&
      !extras.front().empty()) {
    const std::string& first = extras.front();
    std::string at = Path(*holder);
    if (first[0] == '-') return at + "unknown option '" + first + "'";
    if (HasCommands(*holder) && holder->get_subcommands().empty()) {
      return at + "unknown " + nounOf(*holder) + " '" + first + "' (" + CommandNames(*holder) + ")";
    }
    return at + "unexpected argument '" + first + "'";
  }
  if (commandMissing) {
    std::string article = std::string("aeiou").find(nounOf(chosen)[0]) == std::string::npos ? "a " : "an ";
    return where + article + nounOf(chosen) + " is needed (" + CommandNames(chosen) + ")";
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) {
    // CLI11 words it "--machine: 1 required DIR missing".
    static const std::regex missing("^(\\S+): \\d+ required (.*) missing$");
    std::smatch parts;
    std::string text = error.what();
    if (std::regex_match(text, parts, missing)) return parts[1].str() + ": a value is needed (" + parts[2].str() + ")";
    static const std::regex valueOfFlag("^(\\S+) was given a disallowed flag override$");
    if (std::regex_match(text, parts, valueOfFlag)) {
      std::string name = parts[1].str();  // without its dashes
      return (name.size() == 1 ? "-" : "--") + name + ": takes no value";
    }
  }
  // A missing argument is the chosen command's; the other messages name their option.
  if (dynamic_cast<const CLI::RequiredError*>(&error)) return where + OneLine(error.what());
  return OneLine(error.what());
}

}  // namespace

std::string Version() { return ZENTRIS_VERSION; }

const CLI::Validator kNotEmpty(
    [](const std::string& value) { return value.empty() ? std::string("an empty value") : std::string(); }, "",
    "not empty");

CLI::Validator WholeNumber(std::int64_t least, std::int64_t most) {
  return CLI::Validator(
      [least, most](const std::string& text) -> std::string {
        std::int64_t value = 0;
        const char* end = text.data() + text.size();
        auto [stop, problem] = std::from_chars(text.data(), end, value);
        if (text.empty() || problem == std::errc::invalid_argument || stop != end) {
          return "'" + text + "' is not a whole number";
        }
        if (problem == std::errc::result_out_of_range || value < least || value > most) {
          return "'" + text + "' is out of range (" + std::to_string(least) + " to " + std::to_string(most) + ")";
        }
        return {};
      },
      "", "whole number");
}

const char* const kMachineHelp =
    "Environment:\n"
    "  ZENTRIS_MACHINE           the machine's directory when --machine is not given;\n"
    "                            without either, $XDG_DATA_HOME/zentris/machine\n"
    "                            (~/.local/share/zentris/machine), created on first use\n";

std::string FilesHelp(const std::string& documents) {
  return "Files:\n"
         "  MACHINE/machine.conf      the machine's settings (MACHINE: its directory, see above)\n"
         "  MACHINE/drives/c/...      the files of C:\\...; a path that begins with a drive letter and\n"
         "                            a colon is on the machine, any other a host path\n"
         "  MACHINE/system.db         its registry and services\n"
         "  PREFIX/share/doc/zentris  the documents (docs/ of the sources):\n"
         "                            " +
         documents + "\n";
}

void SetUpProgram(CLI::App& program, const std::string& moreHelp) {
  program.formatter(std::make_shared<ToolFormatter>());
  // The same syntax on every build: CLI11 would take "/name" for an option on
  // Windows, where it is as likely a path.
  program.allow_windows_style_options(false);
  // A flag with a value ("--verbose=no") is refused, not read as true or false.
  program.option_defaults()->disable_flag_override();
  program.set_help_flag("-h,--help", "Print this help and exit");
  program.set_version_flag("--version", program.get_name() + " " + Version(), "Print the version and exit");
  if (!moreHelp.empty()) program.footer(moreHelp);
}

CLI::App* AddCommand(CLI::App& parent, const std::string& name, const std::string& summary,
                     const std::string& group) {
  CLI::App* command = parent.add_subcommand(name, summary);
  command->group(group);
  command->footer("");
  return command;
}

void AddMachineOption(CLI::App& program) {
  program
      .add_option_function<std::string>(
          "--machine",
          [](const std::string& directory) {
            platform::SelectMachine(directory);
            NoteMachineChosen();
          },
          "The emulated machine (its directory) to work on")
      ->type_name("DIR")
      ->check(kNotEmpty);
}

std::optional<int> Parse(CLI::App& program, const std::vector<std::string>& args, const std::string& noun) {
  if (auto problem = EmptyLongValue(program, args)) return UsageError(program, *problem);
  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    program.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    std::cout << program.help();
    return 0;
  } catch (const CLI::CallForAllHelp&) {
    std::cout << program.help("", CLI::AppFormatMode::All);
    return 0;
  } catch (const CLI::CallForVersion& version) {
    std::cout << version.what() << "\n";
    return 0;
  } catch (const CLI::ParseError& error) {
    return UsageError(program, Describe(program, error, noun));
  }
  return std::nullopt;
}

int UsageError(const CLI::App& program, const std::string& why) {
  std::cerr << program.get_name() << ": " << why << "\n";
  return kUsageExit;
}

}  // namespace zentris::cli
