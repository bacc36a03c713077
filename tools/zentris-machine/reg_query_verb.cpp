// reg query KEY [/v NAME | /ve] [/s]: the key's values (four spaces, name,
// type, data) and its subkeys, or the whole tree below it.
#include <iostream>

#include "machine_admin/registry_tree.h"
#include "platform/text.h"
#include "reg_format/reg_value_text.h"
#include "reg_key_path.h"
#include "reg_verbs.h"

namespace zentris::reg {
namespace {

using platform::posix::RegistryTree;
using platform::posix::RegistryValue;

void PrintValue(const RegistryValue& value) {
  std::u16string name = value.name.empty() ? u"(Default)" : value.name;
  std::cout << "    " << platform::WideToUtf8(name) << "    " << TypeName(value.type) << "    "
            << platform::WideToUtf8(DataText(value.type, value.data)) << "\n";
}

// /s: each key, its values and a blank line after them, then the keys below.
void PrintTree(const std::u16string& path, const RegistryTree& tree) {
  std::cout << platform::WideToUtf8(path) << "\n";
  for (const auto& value : tree.values) PrintValue(value);
  if (!tree.values.empty()) std::cout << "\n";
  for (const auto& subkey : tree.subkeys) PrintTree(ChildPath(path, subkey.name), subkey);
}

const RegistryValue* FindValue(const RegistryTree& tree, const std::u16string& name) {
  for (const auto& value : tree.values) {
    if (platform::EqualsIgnoreCase(value.name, name)) return &value;
  }
  return nullptr;
}

// /v or /ve with /s: every key of the tree that has the value, and a count.
int SearchValue(const std::u16string& path, const RegistryTree& tree, const std::u16string& name) {
  int found = 0;
  if (const RegistryValue* value = FindValue(tree, name)) {
    std::cout << platform::WideToUtf8(path) << "\n";
    PrintValue(*value);
    std::cout << "\n";
    ++found;
  }
  for (const auto& subkey : tree.subkeys) found += SearchValue(ChildPath(path, subkey.name), subkey, name);
  return found;
}

int RunQuery(const std::vector<std::string>& args) {
  auto options = ParseOptions(args, {{"v", true}, {"ve", false}, {"s", false}});
  if (!options || options->words.size() != 1 || (options->Has("v") && options->Has("ve"))) {
    return SyntaxError("query");
  }
  auto path = ParseKeyPath(options->words[0]);
  if (!path) return InvalidKeyName("query", options->words[0]);
  ScopedKey key;
  if (auto status = OpenKey(*path, platform::kKeyRead, key)) return FailStatus(status);
  RegistryTree tree;
  if (auto status = platform::posix::ReadRegistryTree(key.Get(), &tree)) return FailStatus(status);

  bool oneValue = options->Has("v") || options->Has("ve");
  std::u16string name = options->Has("v") ? platform::Utf8ToWide(options->Get("v")) : u"";
  std::cout << "\n";
  if (oneValue && options->Has("s")) {
    int found = SearchValue(path->display, tree, name);
    std::cout << "End of search: " << found << " match(es) found.\n";
    return found ? 0 : 1;
  }
  if (oneValue) {
    const RegistryValue* value = FindValue(tree, name);
    // The default value is always there to ask for, set or not.
    RegistryValue unset{u"", platform::kRegSz, StringBytes(u"(value not set)", true)};
    if (!value && options->Has("ve")) value = &unset;
    if (!value) {
      std::cout << std::flush;
      return FailStatus(platform::kFileNotFound);
    }
    std::cout << platform::WideToUtf8(path->display) << "\n";
    PrintValue(*value);
    std::cout << "\n";
    return 0;
  }
  if (options->Has("s")) {
    PrintTree(path->display, tree);
    return 0;
  }
  if (!tree.values.empty()) {
    std::cout << platform::WideToUtf8(path->display) << "\n";
    for (const auto& value : tree.values) PrintValue(value);
    std::cout << "\n";
  }
  for (const auto& subkey : tree.subkeys) {
    std::cout << platform::WideToUtf8(ChildPath(path->display, subkey.name)) << "\n";
  }
  return 0;
}

const VerbRegistration verb{"query", "reg query KEY [/v NAME | /ve] [/s]", RunQuery};

}  // namespace
}  // namespace zentris::reg
