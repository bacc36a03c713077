#include "preview_links.h"

#include <ftw.h>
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

// nftw takes no context: the walk in progress collects here.
struct Walk {
  std::vector<Found>* links = nullptr;
  std::size_t prefix = 0;  // the length of the folder walked, before each name
};
thread_local Walk walk;

int NoteLink(const char* path, const struct stat*, int kind, struct FTW*) {
  if (kind == FTW_SL || kind == FTW_SLN) walk.links->push_back({path, std::string(path + walk.prefix)});
  return 0;
}

Expected<void> LinksBelow(const std::string& folder, std::vector<Found>& found) {
  if (access(folder.c_str(), F_OK) != 0) return {};
  walk = {&found, folder.size()};
  int result = nftw(folder.c_str(), NoteLink, 64, FTW_PHYS);
  walk = {};
  if (result != 0) return MachineError{"cannot read " + folder + ": " + std::strerror(errno)};
  return {};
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
