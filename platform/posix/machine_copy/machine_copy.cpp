#include "machine_copy.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "../files/throwaway_copy.h"
#include "copied_services.h"
#include "database_copy.h"
#include "database_file.h"
#include "platform/text.h"
#include "registry_changes.h"
#include "tree_copy.h"

namespace platform::posix::machine_copy {

std::string CopiedDriveFolder(const std::string& copyRoot, char letter) {
  return copyRoot + "/drives/" + std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(letter))));
}

namespace {

// The Windows path of a host path inside a drive's folder.
std::u16string WindowsPathBelow(char letter, const std::string& driveFolder, const std::string& host) {
  std::string path(1, letter);
  path += ':';
  for (char c : host.substr(std::min(driveFolder.size(), host.size()))) path += c == '/' ? '\\' : c;
  return Utf8ToWide(path);
}

}  // namespace

Expected<void> ReplaceFile(const std::string& path, const std::string& bytes) {
  std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush()) {
      std::remove(temporary.c_str());
      return MachineError{"cannot write " + temporary};
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::string reason = std::strerror(errno);
    std::remove(temporary.c_str());
    return MachineError{"cannot write " + path + ": " + reason};
  }
  return {};
}

Expected<void> CheckCopyable(const Machine& machine) {
  for (const auto& drive : machine.Config().drives) {
    if (IsWithin(machine.Root(), drive.hostDirectory)) {
      return MachineError{std::string("drive ") + drive.letter + ": maps " + drive.hostDirectory +
                          ", which holds the machine itself"};
    }
  }
  return {};
}

Expected<void> CopyMachine(const Machine& source, const std::string& target, CopiedServices services,
                           CopyOutcome& outcome, const std::vector<std::string>& leaveOut, FileData data,
                           const DriveDirectoryReached& reached) {
  if (auto done = CheckCopyable(source); !done) return done.error();
  if (mkdir(target.c_str(), 0755) != 0) return MachineError{"cannot create " + target + ": " + std::strerror(errno)};
  if (data == FileData::kLinked) {
    if (auto marked = ReplaceFile(target + "/" + kThrowawayCopyMarker,
                                  "A throwaway copy: its files are the machine's until it changes them.\n");
        !marked) {
      return marked.error();
    }
  }

  // The database first: it is the one part copied as of one moment.
  struct stat st{};
  if (stat(source.DatabasePath().c_str(), &st) == 0) {
    std::string copy = target + "/system.db";
    if (auto done = BackupDatabase(source.DatabasePath(), copy); !done) return done.error();
    auto copied = DatabaseFile::Open(copy, DatabaseFile::kExisting);
    if (!copied) return copied.error();
    // Before anything of the copy changes it (holding its services stopped
    // included): a comparison reads what changed from the note.
    if (data == FileData::kLinked) {
      if (auto noted = RecordRegistryChanges(*copied); !noted) return noted.error();
    }
    if (services == CopiedServices::kStopped) {
      if (auto done = HoldServicesStopped(*copied, outcome.runningOnOriginal); !done) return done.error();
    } else {
      outcome.runningOnOriginal = RunningServices(*copied);
    }
  }

  MachineConfig config = source.Config();
  if (mkdir((target + "/drives").c_str(), 0755) != 0) {
    return MachineError{"cannot create " + target + "/drives: " + std::strerror(errno)};
  }
  std::vector<std::string> excluded = leaveOut;
  excluded.push_back(target);
  for (auto& drive : config.drives) {
    std::string folder = CopiedDriveFolder(target, drive.letter);
    if (stat(drive.hostDirectory.c_str(), &st) == 0) {
      DirectoryReached inDrive;
      if (reached) {
        inDrive = [&reached, &drive](const std::string& fromPath, int fromDir, int toDir) {
          reached(WindowsPathBelow(drive.letter, drive.hostDirectory, fromPath), fromDir, toDir);
        };
      }
      if (auto done = CopyTree(drive.hostDirectory, folder, excluded, data, &outcome.linkedFiles, inDrive); !done) {
        return done.error();
      }
    } else if (mkdir(folder.c_str(), 0755) != 0) {
      return MachineError{"cannot create " + folder + ": " + std::strerror(errno)};
    }
    drive.hostDirectory = folder;
  }
  // Written relative to the root (drives/c): the copy still works when moved.
  return ReplaceFile(target + "/machine.conf", FormatConfig(config, target));
}

}  // namespace platform::posix::machine_copy
