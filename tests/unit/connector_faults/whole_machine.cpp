#include "whole_machine.h"

#include <stdexcept>

#include "machine_admin/machine.h"
#include "machine_admin/machine_diff.h"
#include "platform/text.h"

namespace zentris::test {

namespace copy = platform::posix::machine_copy;

MachineReading ReadWholeMachine(const std::string& root) {
  // The reading opens the registry database on its own; the process's
  // connection is closed first (the next call opens it again).
  platform::posix::ResetCurrentMachine();
  MachineReading reading;
  auto read = copy::ReadMachineContent(root, copy::ServiceReading::kLive, reading);
  if (!read) throw std::runtime_error("cannot read the machine at " + root + ": " + read.error().message);
  return reading;
}

namespace {

std::string Text(const std::u16string& text) { return platform::WideToUtf8(text); }

template <typename Map, typename Same>
void CompareMaps(const Map& expected, const Map& actual, const char* kind,
                 const std::function<bool(const std::u16string&)>& leftOut, Same same,
                 std::vector<std::string>& lines) {
  for (const auto& [name, entry] : expected) {
    if (leftOut(name)) continue;
    auto other = actual.find(name);
    if (other == actual.end()) {
      lines.push_back(std::string(kind) + " missing: " + Text(name));
    } else if (!same(entry, other->second)) {
      lines.push_back(std::string(kind) + " differs: " + Text(name));
    }
  }
  for (const auto& [name, entry] : actual) {
    if (!leftOut(name) && !expected.contains(name)) lines.push_back(std::string(kind) + " added: " + Text(name));
  }
}

}  // namespace

std::vector<std::string> Differences(const MachineReading& expected, const MachineReading& actual,
                                     const std::function<bool(const std::u16string& entry)>& leftOut) {
  std::vector<std::string> lines;
  CompareMaps(
      expected.files, actual.files, "file", leftOut,
      [](const copy::FileEntry& a, const copy::FileEntry& b) {
        return a.directory == b.directory && a.size == b.size && a.sha256 == b.sha256 && a.attributes == b.attributes;
      },
      lines);
  CompareMaps(
      expected.values, actual.values, "value", leftOut,
      [](const copy::RegistryEntry& a, const copy::RegistryEntry& b) { return a.type == b.type && a.data == b.data; },
      lines);
  // A service's process id and exit codes are its run's own; its
  // configuration and whether it runs are what the setup left.
  CompareMaps(
      expected.services, actual.services, "service", leftOut,
      [](const copy::ServiceEntry& a, const copy::ServiceEntry& b) {
        return !copy::ConfigDiffers(a, b) && a.state == b.state && a.markedForDelete == b.markedForDelete;
      },
      lines);
  return lines;
}

}  // namespace zentris::test
