#include "preview_links.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "machine_admin/drive_folder.h"
#include "machine_copy.h"
#include "platform/text.h"

namespace platform::posix::machine_copy {
namespace {

struct Found {
  std::string copyPath;
  std::string relative;  // below the drive's folder, "/"-separated
};

// The links below `folder` + `relative`, in the order of a walk that goes
// into each directory where its listing names it; found by the listings'
// entry types, without a call per entry.
Expected<void> LinksBelow(const std::string& folder, const std::string& relative, std::vector<Found>& found) {
  const std::string path = folder + relative;
  DIR* dir = opendir(path.c_str());
  if (!dir) return MachineError{"cannot read " + path + ": " + std::strerror(errno)};
  std::vector<std::pair<std::string, unsigned char>> entries;  // listed whole: no descriptor stays open below
  while (dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      entries.emplace_back(entry->d_name, entry->d_type);
  }
  closedir(dir);
  for (auto& [name, type] : entries) {
    const std::string child = relative + "/" + name;
    if (type == DT_UNKNOWN) {
      struct stat st {};
      if (lstat((folder + child).c_str(), &st) != 0) continue;
      type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
    }
    if (type == DT_LNK) found.push_back({folder + child, child});
    if (type == DT_DIR) {
      if (auto done = LinksBelow(folder, child, found); !done) return done;
    }
  }
  return {};
}

Expected<void> LinksBelow(const std::string& folder, std::vector<Found>& found) {
  if (access(folder.c_str(), F_OK) != 0) return {};
  return LinksBelow(folder, "", found);
}

std::u16string WindowsPath(char letter, const std::string& relative) {
  std::u16string path = {static_cast<char16_t>(letter), u':'};
  std::u16string rest = Utf8ToWide(relative);
  for (auto& c : rest) {
    if (c == u'/') c = u'\\';
  }
  return path + rest;
}

}  // namespace

Expected<void> ConfineLinks(const Machine& original, const std::string& copyRoot, std::vector<ConfinedLink>& links) {
  struct DriveFolder {
    char letter;
    std::string resolved;  // on the machine
  };
  std::vector<DriveFolder> drives;
  for (const auto& drive : original.Config().drives)
    drives.push_back({drive.letter, ResolvedHostPath(drive.hostDirectory)});

  for (const auto& drive : original.Config().drives) {
    std::vector<Found> found;
    if (auto done = LinksBelow(CopiedDriveFolder(copyRoot, drive.letter), found); !done) return done.error();
    for (const auto& link : found) {
      std::string target(4096, '\0');
      ssize_t size = readlink(link.copyPath.c_str(), target.data(), target.size());
      if (size < 0) return MachineError{"cannot read the link " + link.copyPath + ": " + std::strerror(errno)};
      target.resize(static_cast<std::size_t>(size));

      // Where the link leads on the machine, every link on the way followed.
      const std::string onMachine = drive.hostDirectory + link.relative;
      const std::string leadsTo = ResolvedHostPath(onMachine);
      const std::size_t slash = onMachine.rfind('/');
      // A link that leads nowhere (to nothing, or round) resolves to itself.
      const bool nowhere = leadsTo == ResolvedHostPath(onMachine.substr(0, slash)) + onMachine.substr(slash);
      std::string inCopy;
      for (const auto& other : drives) {
        if (nowhere) break;
        if (leadsTo != other.resolved && !leadsTo.starts_with(other.resolved + "/")) continue;
        inCopy = CopiedDriveFolder(copyRoot, other.letter) + leadsTo.substr(other.resolved.size());
        break;
      }
      ConfinedLink confined{WindowsPath(drive.letter, link.relative), target, !inCopy.empty()};
      if (inCopy.empty()) inCopy = link.copyPath.substr(link.copyPath.rfind('/') + 1);  // a link to itself
      if (unlink(link.copyPath.c_str()) != 0 || symlink(inCopy.c_str(), link.copyPath.c_str()) != 0) {
        return MachineError{"cannot turn the link " + link.copyPath + ": " + std::strerror(errno)};
      }
      links.push_back(std::move(confined));
    }
  }
  return {};
}

void ShowMachineTargets(const std::vector<ConfinedLink>& links, MachineContent& copyContent) {
  std::unordered_map<std::u16string, const std::string*> targets;
  for (const auto& link : links) targets.emplace(link.path, &link.target);
  for (auto& [key, entry] : copyContent.files) {
    if (!entry.link) continue;
    auto found = targets.find(entry.path);
    if (found != targets.end()) entry.link = *found->second;
  }
}

}  // namespace platform::posix::machine_copy
