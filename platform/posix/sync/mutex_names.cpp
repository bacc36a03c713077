#include "mutex_names.h"

namespace platform::posix {
namespace {

constexpr std::u16string_view kGlobalPrefix = u"Global\\";
constexpr std::u16string_view kLocalPrefix = u"Local\\";

bool StandsAsItIs(char16_t unit) {
  return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
         (unit >= u'0' && unit <= u'9') || unit == u'_' || unit == u'-';
}

std::string Spelling(std::u16string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string spelled;
  for (char16_t unit : name) {
    if (StandsAsItIs(unit)) {
      spelled += static_cast<char>(unit);
    } else {
      spelled += '%';
      for (int shift = 12; shift >= 0; shift -= 4) spelled += kHex[(unit >> shift) & 0xF];
    }
  }
  return spelled;
}

}  // namespace

MutexFileOrStatus MutexFileOf(std::u16string_view name) {
  if (name.size() > kMaxObjectName) return {std::nullopt, kFilenameExcedRange};
  std::string space = "Local";
  if (name.substr(0, kGlobalPrefix.size()) == kGlobalPrefix) {
    space = "Global";
    name.remove_prefix(kGlobalPrefix.size());
  } else if (name.substr(0, kLocalPrefix.size()) == kLocalPrefix) {
    name.remove_prefix(kLocalPrefix.size());
  }
  if (name.empty()) return {std::nullopt, kInvalidName};
  if (name.find(u'\\') != std::u16string_view::npos) return {std::nullopt, kPathNotFound};

  MutexFile file;
  file.directories = {"named-objects", space};
  std::string spelled = Spelling(name);
  // Cut only between units, never inside a %XXXX.
  while (spelled.size() > kPieceLength) {
    std::size_t cut = kPieceLength;
    std::size_t escape = spelled.rfind('%', cut - 1);
    if (escape != std::string::npos && escape + 5 > cut) cut = escape;
    file.directories.push_back(spelled.substr(0, cut) + "+");
    spelled.erase(0, cut);
  }
  file.name = "mutex." + spelled;
  return {std::move(file), kSuccess};
}

}  // namespace platform::posix
