// reg delete KEY [/v NAME | /ve | /va] [/f]: a value, all values, or the key
// with everything below it.
#include "machine_admin/registry_transaction.h"
#include "platform/text.h"
#include "reg_key_path.h"
#include "reg_verbs.h"

namespace zentris::reg {
namespace {

int RunDelete(const std::vector<std::string>& args) {
  auto options = ParseOptions(args, {{"v", true}, {"ve", false}, {"va", false}, {"f", false}});
  if (!options || options->words.size() != 1 ||
      options->Has("v") + options->Has("ve") + options->Has("va") > 1) {
    return SyntaxError("delete");
  }
  auto path = ParseKeyPath(options->words[0]);
  if (!path) return InvalidKeyName("delete", options->words[0]);
  ScopedKey key;
  if (auto status = OpenKey(*path, platform::kKeyAllAccess, key)) return FailStatus(status);

  std::string display = platform::WideToUtf8(path->display);
  platform::Status status = platform::kSuccess;
  if (options->Has("v") || options->Has("ve")) {
    std::u16string name = options->Has("v") ? platform::Utf8ToWide(options->Get("v")) : u"";
    if (platform::RegQueryValueEx(key.Get(), name, nullptr, nullptr, nullptr) != platform::kSuccess) {
      return FailStatus(platform::kFileNotFound);
    }
    std::string shown = name.empty() ? "(Default)" : platform::WideToUtf8(name);
    if (!options->Has("f") && !Confirm("Delete the registry value " + shown + " (Yes/No)?")) return Canceled();
    status = platform::RegDeleteValue(key.Get(), name);
  } else if (options->Has("va")) {
    if (!options->Has("f") && !Confirm("Delete all values under the registry key " + display + " (Yes/No)?")) {
      return Canceled();
    }
    // All values go together or none does.
    status = platform::posix::InRegistryTransaction([&] {
      std::u16string name;
      platform::Status s = platform::kSuccess;
      while (!s && platform::RegEnumValue(key.Get(), 0, &name, nullptr, nullptr, nullptr) == platform::kSuccess) {
        s = platform::RegDeleteValue(key.Get(), name);
      }
      return s;
    });
  } else {
    if (path->subKey.empty()) return Fail("Access is denied.");
    if (!options->Has("f") && !Confirm("Permanently delete the registry key " + display + " (Yes/No)?")) {
      return Canceled();
    }
    status = platform::posix::InRegistryTransaction(
        [&] { return DeleteKeyTree(platform::HkeyLocalMachine(), path->subKey); });
  }
  return status ? FailStatus(status) : Completed();
}

const VerbRegistration verb{"delete", "reg delete KEY [/v NAME | /ve | /va] [/f]", RunDelete};

}  // namespace
}  // namespace zentris::reg
