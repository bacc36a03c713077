// drive list | drive add LETTER TYPE [HOSTDIR]: the drives of the machine,
// kept in its machine.conf.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "common/command_table.h"
#include "machine_admin/machine.h"

namespace {

using platform::posix::CurrentMachine;
using platform::posix::Machine;

int Failed(const std::string& why) {
  std::cerr << "zentris-machine drive: " << why << "\n";
  return 1;
}

int List(const Machine& machine) {
  for (const auto& drive : machine.Config().drives) {
    std::cout << drive.letter << ":  " << platform::posix::DriveTypeName(drive.type) << "  " << drive.hostDirectory
              << "\n";
  }
  return 0;
}

// machine.conf is replaced whole, so a failure leaves the old one.
std::optional<std::string> WriteConfig(const Machine& machine, const platform::posix::MachineConfig& config) {
  std::string path = machine.ConfigPath();
  std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << platform::posix::FormatConfig(config, machine.Root());
    if (!out.flush()) {
      std::remove(temporary.c_str());
      return "cannot write " + temporary;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return "cannot write " + path;
  }
  return std::nullopt;
}

struct DriveToAdd {
  std::string letter;
  std::string type;
  std::string hostDirectory;  // empty: drives/LETTER of the machine root
};

int Add(const Machine& machine, const DriveToAdd& args) {
  std::string letter = args.letter;
  if (letter.size() == 2 && letter[1] == ':') letter.pop_back();
  if (letter.size() != 1 || !std::isalpha(static_cast<unsigned char>(letter[0]))) {
    return Failed("a drive is one letter, not '" + args.letter + "'");
  }
  char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])));
  auto type = platform::posix::ParseDriveType(args.type);
  if (!type) return Failed("unknown drive type '" + args.type + "' (fixed, removable, remote, cdrom or ramdisk)");
  if (machine.FindDrive(upper)) return Failed(std::string(1, upper) + ": is already a drive of this machine");

  std::filesystem::path host;
  if (!args.hostDirectory.empty()) {
    host = std::filesystem::absolute(args.hostDirectory).lexically_normal();
  } else {
    host = std::filesystem::path(machine.Root()) / "drives" /
           std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(upper))));
  }
  std::error_code error;
  std::filesystem::create_directories(host, error);
  if (error || !std::filesystem::is_directory(host)) {
    return Failed("cannot use " + host.string() + " as the root of " + upper + ": " +
                  (error ? error.message() : "not a directory"));
  }
  auto config = machine.Config();
  std::string hostText = host.string();
  if (hostText.size() > 1 && hostText.back() == '/') hostText.pop_back();
  config.drives.push_back({upper, *type, hostText});
  if (auto why = WriteConfig(machine, config)) return Failed(*why);
  std::cout << upper << ":  " << platform::posix::DriveTypeName(*type) << "  " << hostText << "\n";
  return 0;
}

const Machine* Current() {
  const Machine* machine = CurrentMachine();
  if (!machine) Failed(platform::posix::LoadError());
  return machine;
}

zentris::CommandRunner DefineDrive(CLI::App& command) {
  command.require_subcommand(1);
  CLI::App* list = zentris::cli::AddCommand(command, "list", "Lists the drives: letter, type, host directory");
  CLI::App* add = zentris::cli::AddCommand(command, "add", "Adds a drive");
  auto drive = std::make_shared<DriveToAdd>();
  add->add_option("LETTER", drive->letter, "The drive letter (D or D:)")->required();
  add->add_option("TYPE", drive->type, "fixed, removable, remote, cdrom or ramdisk")->required();
  add->add_option("HOSTDIR", drive->hostDirectory, "The host directory it stands for (else drives/LETTER)")
      ->check(zentris::cli::kNotEmpty);
  return [list, drive] {
    const Machine* machine = Current();
    if (!machine) return 1;
    return list->parsed() ? List(*machine) : Add(*machine, *drive);
  };
}

const zentris::CommandRegistration registration{"drive", "Lists the drives of the machine or adds one",
                                                DefineDrive};

}  // namespace
