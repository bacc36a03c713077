// drive list | drive add LETTER TYPE [HOSTDIR]: the drives of the machine,
// kept in its machine.conf.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "../../platform/posix/machine.h"
#include "common/command_table.h"

namespace {

using platform::posix::CurrentMachine;
using platform::posix::Machine;

int Usage() {
  std::cerr << "usage: zentris-machine drive list\n"
               "       zentris-machine drive add LETTER fixed|removable|remote|cdrom|ramdisk [HOSTDIR]\n";
  return 2;
}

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

int Add(const Machine& machine, const std::vector<std::string>& args) {
  if (args.size() < 3 || args.size() > 4) return Usage();
  std::string letter = args[1];
  if (letter.size() == 2 && letter[1] == ':') letter.pop_back();
  if (letter.size() != 1 || !std::isalpha(static_cast<unsigned char>(letter[0]))) {
    return Failed("a drive is one letter, not '" + args[1] + "'");
  }
  char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])));
  auto type = platform::posix::ParseDriveType(args[2]);
  if (!type) return Failed("unknown drive type '" + args[2] + "' (fixed, removable, remote, cdrom or ramdisk)");
  if (machine.FindDrive(upper)) return Failed(std::string(1, upper) + ": is already a drive of this machine");

  std::filesystem::path host;
  if (args.size() == 4) {
    host = std::filesystem::absolute(args[3]).lexically_normal();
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

int RunDrive(const std::vector<std::string>& args) {
  const Machine* machine = CurrentMachine();
  if (!machine) return Failed(platform::posix::LoadError());
  if (args.size() == 1 && args[0] == "list") return List(*machine);
  if (!args.empty() && args[0] == "add") return Add(*machine, args);
  return Usage();
}

const zentris::CommandRegistration registration{
    "drive", "drive list | drive add LETTER fixed|removable|remote|cdrom|ramdisk [HOSTDIR]", RunDrive};

}  // namespace
