// reg save KEY FILE [/y] and reg restore KEY FILE: a key written as a hive
// file, and a hive file read over a key, FILE as reg_file_name.h has it.
// Like reg.exe, each enables the privilege its call needs.
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "machine_admin/registry_hive.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "reg_file_name.h"
#include "reg_key_path.h"
#include "reg_verbs.h"
#include "toolkit/registry/enable_privilege.h"

namespace zentris::reg {
namespace {

// reg.exe prints the system's text for the statuses of the hive calls.
int FailHiveStatus(platform::Status status) {
  switch (status) {
    case platform::kFileNotFound: return Fail("The system cannot find the file specified.");
    case platform::kPathNotFound: return Fail("The system cannot find the path specified.");
    case platform::kAlreadyExists: return Fail("Cannot create a file when that file already exists.");
    case platform::kInvalidData: return Fail("The data is invalid.");
    case platform::kPrivilegeNotHeld: return Fail("A required privilege is not held by the client.");
    case platform::kNotRegistryFile:
      return Fail(
          "The system has attempted to load or restore a file into the registry, but the specified "
          "file is not in a registry file format.");
    case platform::kRegistryCorrupt:
      return Fail(
          "The registry is corrupted. The structure of one of the files containing registry data is "
          "corrupted, or the system's memory image of the file is corrupted, or the file could not be "
          "recovered because the alternate copy or log was absent or corrupted.");
    default: return FailStatus(status);
  }
}

int RunSave(const std::vector<std::string>& args) {
  auto options = ParseOptions(args, {{"y", false}});
  if (!options || options->words.size() != 2) return SyntaxError("save");
  auto path = ParseKeyPath(options->words[0]);
  if (!path) return InvalidKeyName("save", options->words[0]);
  auto file = LocateRegFile(options->words[1]);
  if (!file) return FailHiveStatus(platform::kPathNotFound);
  ScopedKey key;
  if (auto status = OpenKey(*path, platform::kKeyRead, key)) return FailStatus(status);

  // A file on the machine goes as DeleteFile lets it (not when read-only).
  bool exists = file->onMachine ? platform::GetFileAttributes(*file->onMachine) != platform::kInvalidFileAttributes
                                : std::filesystem::exists(file->host);
  if (exists) {
    if (!options->Has("y") && !Confirm("File " + file->given + " already exists. Overwrite (Yes/No)?")) {
      return Canceled();
    }
    if (file->onMachine ? !platform::DeleteFile(*file->onMachine) : std::remove(file->host.c_str()) != 0) {
      return FailHiveStatus(file->onMachine ? platform::GetLastError() : platform::kAccessDenied);
    }
  }
  setup::EnablePrivilege(u"SeBackupPrivilege");
  if (auto status = platform::posix::SaveKeyToHostFile(key.Get(), file->host)) return FailHiveStatus(status);
  return Completed();
}

int RunRestore(const std::vector<std::string>& args) {
  auto options = ParseOptions(args, {});
  if (!options || options->words.size() != 2) return SyntaxError("restore");
  auto path = ParseKeyPath(options->words[0]);
  if (!path) return InvalidKeyName("restore", options->words[0]);
  auto file = LocateRegFile(options->words[1]);
  if (!file) return FailHiveStatus(platform::kPathNotFound);
  ScopedKey key;
  if (auto status = OpenKey(*path, platform::kKeyAllAccess, key)) return FailStatus(status);
  setup::EnablePrivilege(u"SeRestorePrivilege");
  if (auto status = platform::posix::RestoreKeyFromHostFile(key.Get(), file->host, 0)) return FailHiveStatus(status);
  return Completed();
}

const VerbRegistration save{"save", std::string("reg save KEY FILE [/y]    ") + kRegFileHelp, RunSave};
const VerbRegistration restore{"restore", std::string("reg restore KEY FILE    ") + kRegFileHelp, RunRestore};

}  // namespace
}  // namespace zentris::reg
