// reg add KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]:
// creates the key, and sets a value when one is named.
#include <iostream>

#include "platform/text.h"
#include "reg_format/reg_value_text.h"
#include "reg_key_path.h"
#include "reg_verbs.h"

namespace zentris::reg {
namespace {

int RunAdd(const std::vector<std::string>& args) {
  auto options = ParseOptions(args, {{"v", true}, {"ve", false}, {"t", true}, {"s", true}, {"d", true}, {"f", false}});
  if (!options || options->words.size() != 1 || (options->Has("v") && options->Has("ve"))) {
    return SyntaxError("add");
  }
  auto path = ParseKeyPath(options->words[0]);
  if (!path) return InvalidKeyName("add", options->words[0]);
  bool setsValue = options->Has("v") || options->Has("ve") || options->Has("d") || options->Has("t");
  std::uint32_t type = platform::kRegSz;
  if (options->Has("t")) {
    auto named = AddableTypeFromName(options->Get("t"));
    if (!named) return Fail("Unsupported registry data type [" + options->Get("t") + "]");
    type = *named;
  }
  // The separator is one character; REG_MULTI_SZ alone uses it.
  std::u16string separator = options->Has("s") ? platform::Utf8ToWide(options->Get("s")) : u"\\0";
  if (options->Has("s") && separator.size() != 1) return SyntaxError("add");
  std::u16string text = options->Has("d") ? platform::Utf8ToWide(options->Get("d")) : u"";
  auto data = DataFromText(type, text, separator);
  if (!data) return SyntaxError("add");
  std::u16string name = options->Has("v") ? platform::Utf8ToWide(options->Get("v")) : u"";

  ScopedKey key;
  if (auto status = platform::RegCreateKeyEx(platform::HkeyLocalMachine(), path->subKey, u"",
                                             platform::kRegOptionNonVolatile, platform::kKeyAllAccess,
                                             key.Receive(), nullptr)) {
    return FailStatus(status);
  }
  if (!setsValue) return Completed();
  if (!options->Has("f") &&
      platform::RegQueryValueEx(key.Get(), name, nullptr, nullptr, nullptr) == platform::kSuccess) {
    std::string shown = name.empty() ? "(Default)" : platform::WideToUtf8(name);
    if (!Confirm("Value " + shown + " exists, overwrite(Yes/No)?")) return Canceled();
  }
  if (auto status = platform::RegSetValueEx(key.Get(), name, type, data->data(),
                                            static_cast<std::uint32_t>(data->size()))) {
    return FailStatus(status);
  }
  return Completed();
}

const VerbRegistration verb{"add", "reg add KEY [/v NAME | /ve] [/t TYPE] [/s SEP] [/d DATA] [/f]", RunAdd};

}  // namespace
}  // namespace zentris::reg
