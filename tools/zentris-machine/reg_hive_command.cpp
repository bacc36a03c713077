// reg save KEY FILE [/y] and reg restore KEY FILE: a key written as a hive
// file, and a hive file read over a key. FILE is a path on the machine, as
// reg.exe takes it. Like reg.exe, each enables the privilege its call needs.
#include <iostream>

#include "platform/files.h"
#include "platform/registry.h"
#include "platform/text.h"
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
  const std::u16string file = platform::Utf8ToWide(options->words[1]);
  ScopedKey key;
  if (auto status = OpenKey(*path, platform::kKeyRead, key)) return FailStatus(status);

  if (platform::GetFileAttributes(file) != platform::kInvalidFileAttributes) {
    if (!options->Has("y") &&
        !Confirm("File " + options->words[1] + " already exists. Overwrite (Yes/No)?")) {
      std::cout << "The operation was canceled by the user.\n";
      return 0;
    }
    if (!platform::DeleteFile(file)) return FailHiveStatus(platform::GetLastError());
  }
  setup::EnablePrivilege(u"SeBackupPrivilege");
  if (auto status = platform::RegSaveKey(key.Get(), file)) return FailHiveStatus(status);
  return Completed();
}

int RunRestore(const std::vector<std::string>& args) {
  auto options = ParseOptions(args, {});
  if (!options || options->words.size() != 2) return SyntaxError("restore");
  auto path = ParseKeyPath(options->words[0]);
  if (!path) return InvalidKeyName("restore", options->words[0]);
  ScopedKey key;
  if (auto status = OpenKey(*path, platform::kKeyAllAccess, key)) return FailStatus(status);
  setup::EnablePrivilege(u"SeRestorePrivilege");
  if (auto status = platform::RegRestoreKey(key.Get(), platform::Utf8ToWide(options->words[1]), 0)) {
    return FailHiveStatus(status);
  }
  return Completed();
}

const VerbRegistration save{"save", "reg save KEY FILE [/y]", RunSave};
const VerbRegistration restore{"restore", "reg restore KEY FILE", RunRestore};

}  // namespace
}  // namespace zentris::reg
