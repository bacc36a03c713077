// reg export KEY FILE [/y]: the key and everything below it as a .reg file,
// as regedit writes it. FILE as reg_file_name.h has it.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "platform/files.h"
#include "platform/text.h"
#include "reg_file_name.h"
#include "reg_format/reg_file.h"
#include "reg_key_path.h"
#include "reg_verbs.h"

namespace zentris::reg {
namespace {

int RunExport(const std::vector<std::string>& args) {
  auto options = ParseOptions(args, {{"y", false}});
  if (!options || options->words.size() != 2) return SyntaxError("export");
  auto path = ParseKeyPath(options->words[0]);
  if (!path) return InvalidKeyName("export", options->words[0]);
  auto located = LocateRegFile(options->words[1]);
  if (!located) return Fail("The system cannot find the path specified.");
  const std::string& file = located->given;
  ScopedKey key;
  if (auto status = OpenKey(*path, platform::kKeyRead, key)) return FailStatus(status);
  platform::posix::RegistryTree tree;
  if (auto status = platform::posix::ReadRegistryTree(key.Get(), &tree)) return FailStatus(status);

  if (!options->Has("y") && std::ifstream(located->host).good() &&
      !Confirm("File " + file + " already exists. Overwrite (Yes/No)?")) {
    return Canceled();
  }
  if (located->onMachine) {
    std::uint32_t attributes = platform::GetFileAttributes(*located->onMachine);
    if (attributes != platform::kInvalidFileAttributes && (attributes & platform::kFileAttributeReadonly)) {
      return Fail("Access is denied.");
    }
  }
  // Written beside the target and renamed over it: a failure leaves no half file.
  std::string temporary = located->host + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << WriteRegFile(path->display, tree);
    if (!out.flush()) {
      std::remove(temporary.c_str());
      return Fail("Cannot write " + file + ".");
    }
  }
  if (std::rename(temporary.c_str(), located->host.c_str()) != 0) {
    std::remove(temporary.c_str());
    return Fail("Cannot write " + file + ".");
  }
  return Completed();
}

const VerbRegistration verb{"export", std::string("reg export KEY FILE [/y]    ") + kRegFileHelp, RunExport};

}  // namespace
}  // namespace zentris::reg
