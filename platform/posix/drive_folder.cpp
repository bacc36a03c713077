#include "machine_admin/drive_folder.h"

#include <filesystem>
#include <string_view>

namespace platform::posix {
namespace {

// The entries of a machine root that are the machine's own, not a drive's.
constexpr std::string_view kOwnEntries[] = {"machine.conf", "system.db",    "snapshots", "named-objects",
                                            "share.lock",   "name-indexes", "drives"};

bool IsOwnEntry(std::string_view name) {
  for (std::string_view own : kOwnEntries) {
    if (name == own) return true;
  }
  // system.db's journals, and the staging folders of previews, restores and
  // snapshots being made.
  return name.starts_with("system.db-") || name.starts_with(".");
}

// Whether `inner` is `outer` or lies inside it, by whole components.
bool IsWithin(const std::string& inner, const std::string& outer) {
  if (outer == "/") return true;
  return inner == outer || inner.starts_with(outer + "/");
}

}  // namespace

std::string ResolvedHostPath(const std::string& path) {
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
  if (error) resolved = std::filesystem::path(path).lexically_normal();
  std::string text = resolved.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

Expected<void> CheckDriveFolder(const std::string& root, const std::string& folder) {
  const std::string machine = ResolvedHostPath(root);
  const std::string drive = ResolvedHostPath(folder);
  if (drive == machine) return MachineError{"is the machine's root"};
  if (IsWithin(machine, drive)) return MachineError{"holds the machine's root"};
  // An entry of the root that is a link leads out of it: where it leads is
  // as much the machine's own.
  for (std::string_view own : kOwnEntries) {
    const std::string target = ResolvedHostPath(machine + "/" + std::string(own));
    if (IsWithin(target, machine)) continue;
    if (drive == target) return MachineError{"is the machine's own " + std::string(own)};
    if (IsWithin(drive, target)) {
      if (own == "drives") continue;  // a folder of drives/, where drives/ lives elsewhere
      return MachineError{"lies in the machine's own " + std::string(own)};
    }
    if (IsWithin(target, drive)) return MachineError{"holds the machine's own " + std::string(own)};
  }
  if (!IsWithin(drive, machine)) return {};
  const std::string_view inside = std::string_view(drive).substr(machine.size() + 1);
  const std::string_view first = inside.substr(0, inside.find('/'));
  if (first == "drives" && inside.size() > first.size()) return {};  // a folder of drives/
  if (IsOwnEntry(first))
    return MachineError{(inside == first ? "is the machine's own " : "lies in the machine's own ") +
                        std::string(first)};
  return {};
}

}  // namespace platform::posix
