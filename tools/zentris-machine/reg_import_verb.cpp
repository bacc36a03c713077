// reg import FILE: applies a .reg file in one transaction: a bad line
// anywhere, or a failing write, leaves the registry as it was. FILE as
// reg_file_name.h has it.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>

#include "machine_admin/registry_transaction.h"
#include "reg_file_name.h"
#include "reg_format/reg_file.h"
#include "reg_key_path.h"
#include "reg_verbs.h"

namespace zentris::reg {
namespace {

platform::Status ApplySection(const RegFileSection& section) {
  if (section.remove) {
    auto status = DeleteKeyTree(platform::HkeyLocalMachine(), section.key);
    return status == platform::kFileNotFound ? platform::kSuccess : status;
  }
  ScopedKey key;
  if (auto status = platform::RegCreateKeyEx(platform::HkeyLocalMachine(), section.key, u"",
                                             platform::kRegOptionNonVolatile, platform::kKeyAllAccess,
                                             key.Receive(), nullptr)) {
    return status;
  }
  for (const auto& entry : section.values) {
    const auto& value = entry.value;
    platform::Status status =
        entry.remove ? platform::RegDeleteValue(key.Get(), value.name)
                     : platform::RegSetValueEx(key.Get(), value.name, value.type, value.data.data(),
                                               static_cast<std::uint32_t>(value.data.size()));
    if (status && !(entry.remove && status == platform::kFileNotFound)) return status;
  }
  return platform::kSuccess;
}

int RunImport(const std::vector<std::string>& args) {
  auto options = ParseOptions(args, {});
  if (!options || options->words.size() != 1) return SyntaxError("import");
  auto located = LocateRegFile(options->words[0]);
  if (!located) return Fail("The system cannot find the path specified.");
  const std::string& file = located->given;
  const std::string cannotOpen = "Error opening the file " + file + ". There may be a disk or file system error.";
  // A directory opens as a stream on Linux and fails only when read, by
  // throwing out of the stream buffer; Windows does not open it at all.
  std::error_code notChecked;
  if (std::filesystem::is_directory(located->host, notChecked)) return Fail(cannotOpen);
  std::ifstream in(located->host, std::ios::binary);
  if (!in) return Fail(cannotOpen);
  std::string bytes;
  try {
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    return Fail("Error reading the file " + file + ".");
  } catch (const std::bad_alloc&) {  // an input without end (/dev/zero), or one too big for the memory
    return Fail("Error reading the file " + file + ": it does not fit in memory.");
  }
  if (in.bad()) return Fail("Error reading the file " + file + ".");

  std::vector<RegFileSection> sections;
  if (auto error = ReadRegFile(bytes, sections)) return Fail(file + " " + *error);
  platform::Status status = platform::posix::InRegistryTransaction([&] {
    for (const auto& section : sections) {
      if (auto s = ApplySection(section)) return s;
    }
    return platform::Status{platform::kSuccess};
  });
  return status ? FailStatus(status) : Completed();
}

const VerbRegistration verb{"import", std::string("reg import FILE    ") + kRegFileHelp, RunImport};

}  // namespace
}  // namespace zentris::reg
