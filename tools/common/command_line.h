// The Linux-side command line of the tools, parsed with CLI11: the help and
// version flags every program has, one way of reporting a usage error (one
// line on standard error naming the option, exit status 2), and checks for
// the values the tools take. Arguments in the syntax of a Windows tool (reg,
// sc, attrib, the gateway's switches) are not parsed here.
//
//   CLI::App program{"what the program does", "zentris-pack"};
//   zentris::cli::SetUpProgram(program, kMoreHelp);
//   program.add_option("--count", count)->check(zentris::cli::WholeNumber(0, 10));
//   if (auto exit = zentris::cli::Parse(program, args)) return *exit;
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zentris::cli {

// Exit status of a command line the program cannot use.
constexpr int kUsageExit = 2;

// The project's version, as CMake knows it ("2.50").
std::string Version();

// Gives the program -h/--help (the whole help on standard output) and
// --version ("NAME VERSION"); `moreHelp` follows the options and commands
// (environment, exit statuses, ...). Called before any subcommand is added,
// since a subcommand takes its help flag and layout from its parent.
void SetUpProgram(CLI::App& program, const std::string& moreHelp = {});

// Parses the arguments after the program name. Nothing when the program is
// to go on; else the exit status it ends with: 0 after the help or the
// version was printed, kUsageExit after a usage error, told in one line
// "PROGRAM: ..." on standard error. `noun` names what the program's
// subcommands are ("command", "entry point") in that line.
std::optional<int> Parse(CLI::App& program, const std::vector<std::string>& args,
                         const std::string& noun = "command");

// A usage error found after parsing: "PROGRAM: why" on standard error;
// returns kUsageExit.
int UsageError(const CLI::App& program, const std::string& why);

// A decimal whole number from `least` to `most`, such as "-1" or "10".
CLI::Validator WholeNumber(std::int64_t least, std::int64_t most);
// Refuses an empty value ("--machine ''").
extern const CLI::Validator kNotEmpty;

// Adds a subcommand listed under `group` in the help, with the help flag
// and layout of its parent and without the parent's closing text.
CLI::App* AddCommand(CLI::App& parent, const std::string& name, const std::string& summary,
                     const std::string& group = "Commands");

// --machine DIR: the emulated machine the program works on (else
// ZENTRIS_MACHINE, else the default machine).
void AddMachineOption(CLI::App& program);

// Help text shared by the programs that use a machine.
extern const char* const kMachineHelp;
// The Files: paragraph of a program that uses a machine, with the installed
// documents (share/doc/zentris) named in `documents`.
std::string FilesHelp(const std::string& documents);

}  // namespace zentris::cli
