#include "reg_format/reg_key_name.h"

#include "platform/text.h"

namespace zentris::reg {

std::optional<KeyPath> ParseKeyPath(std::string_view text) { return ParseKeyPath(platform::Utf8ToWide(text)); }

std::optional<KeyPath> ParseKeyPath(std::u16string_view text) {
  std::size_t slash = text.find(u'\\');
  std::u16string_view root = text.substr(0, slash);
  if (!platform::EqualsIgnoreCase(root, u"HKLM") && !platform::EqualsIgnoreCase(root, u"HKEY_LOCAL_MACHINE")) {
    return std::nullopt;
  }
  KeyPath path;
  if (slash != std::u16string_view::npos) path.subKey = std::u16string(text.substr(slash + 1));
  while (!path.subKey.empty() && path.subKey.back() == u'\\') path.subKey.pop_back();
  path.display = ChildPath(u"HKEY_LOCAL_MACHINE", path.subKey);
  return path;
}

std::optional<std::string> AbsentRoot(std::u16string_view text) {
  std::u16string_view root = text.substr(0, text.find(u'\\'));
  static const struct {
    const char16_t* shortName;
    const char* name;
  } kRoots[] = {{u"HKCU", "HKEY_CURRENT_USER"},
                {u"HKU", "HKEY_USERS"},
                {u"HKCR", "HKEY_CLASSES_ROOT"},
                {u"HKCC", "HKEY_CURRENT_CONFIG"}};
  for (const auto& known : kRoots) {
    if (platform::EqualsIgnoreCase(root, known.shortName) ||
        platform::EqualsIgnoreCase(root, platform::Widen(known.name))) {
      return known.name;
    }
  }
  return std::nullopt;
}

std::string AbsentRootMessage(const std::string& root) {
  return "The machine has no " + root + ": its registry holds HKEY_LOCAL_MACHINE alone.";
}

std::u16string ChildPath(const std::u16string& parent, const std::u16string& name) {
  return name.empty() ? parent : parent + u"\\" + name;
}

}  // namespace zentris::reg
