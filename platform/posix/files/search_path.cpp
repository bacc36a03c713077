// SearchPath along a given list of directories or the default order.
#include <vector>

#include "machine_admin/machine.h"
#include "platform/files.h"
#include "platform/process.h"

namespace platform {
namespace {

std::vector<std::u16string> DefaultOrder(const posix::Machine& machine) {
  std::vector<std::u16string> directories;
  std::u16string program = GetModuleFileName();
  if (std::size_t slash = program.find_last_of(u'\\'); slash != std::u16string::npos) {
    directories.push_back(program.substr(0, slash));
  }
  const auto& config = machine.Config();
  directories.push_back(config.currentDirectory);
  directories.push_back(config.systemDirectory);
  directories.push_back(config.windowsDirectory + u"\\system");
  directories.push_back(config.windowsDirectory);
  for (const auto& entry : config.path) directories.push_back(entry);
  return directories;
}

bool Exists(const std::u16string& path) {
  Status saved = GetLastError();
  bool exists = GetFileAttributes(path) != kInvalidFileAttributes;
  SetLastError(saved);
  return exists;
}

}  // namespace

std::optional<std::u16string> SearchPath(std::u16string_view path, std::u16string_view fileName,
                                         std::u16string_view extension) {
  const posix::Machine* machine = posix::CurrentMachine();
  if (!machine || fileName.empty()) {
    SetLastError(fileName.empty() ? kInvalidParameter : kFileNotFound);
    return std::nullopt;
  }
  std::u16string name(fileName);
  std::size_t lastSeparator = name.find_last_of(u"\\/:");
  std::size_t dot = name.find(u'.', lastSeparator == std::u16string::npos ? 0 : lastSeparator + 1);
  if (dot == std::u16string::npos) name += extension;

  if (lastSeparator != std::u16string::npos) {
    std::u16string full = GetFullPathName(name);
    if (Exists(full)) return full;
  } else {
    for (const auto& directory : path.empty() ? DefaultOrder(*machine) : posix::SplitPathList(path)) {
      std::u16string full = GetFullPathName(directory + u"\\" + name);
      if (Exists(full)) return full;
    }
  }
  SetLastError(kFileNotFound);
  return std::nullopt;
}

}  // namespace platform
