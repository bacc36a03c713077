// Registry paths, value buffers and enumeration.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/registry.h"
#include "platform/status.h"
#include "platform/text.h"
#include "probe_report.h"

namespace probe {

using namespace platform;

namespace {

constexpr std::u16string_view kRoot = u"SOFTWARE\\ZentrisProbe";

std::string CreateOutcome(std::u16string_view path, KeyHandle* kept = nullptr) {
  KeyHandle key = nullptr;
  std::uint32_t disposition = 0;
  Status status =
      RegCreateKeyEx(HkeyLocalMachine(), path, u"", kRegOptionNonVolatile, kKeyAllAccess, &key, &disposition);
  if (status != kSuccess) return StatusOf(status);
  if (kept) {
    *kept = key;
  } else {
    RegCloseKey(key);
  }
  return "ok " + Number(disposition);
}

std::string OpenOutcome(std::u16string_view path) {
  KeyHandle key = nullptr;
  Status status = RegOpenKeyEx(HkeyLocalMachine(), path, 0, kKeyRead, &key);
  if (status == kSuccess) RegCloseKey(key);
  return StatusOf(status);
}

std::string Bytes(const std::uint8_t* data, std::size_t size) {
  std::string shown;
  for (std::size_t i = 0; i < size; ++i) shown += (i ? " " : "") + Hex(data[i]).substr(2);
  return shown;
}

std::string Query(KeyHandle key, std::u16string_view name, bool withData, std::uint32_t room) {
  std::uint8_t data[64];
  std::memset(data, 0xCC, sizeof data);
  std::uint32_t size = room;
  std::uint32_t type = 99;
  Status status = RegQueryValueEx(key, name, &type, withData ? data : nullptr, &size);
  std::string shown = StatusOf(status) + " type " + Number(type) + " size " + Number(size);
  if (withData && (status == kSuccess || status == kMoreData))
    shown += " [" + Bytes(data, std::min<std::uint32_t>(room, 12)) + "]";
  return shown;
}

std::u16string Key(std::u16string_view tail) { return std::u16string(kRoot) + u"\\" + std::u16string(tail); }

}  // namespace

void ProbeRegistry() {
  Area("registry");
  KeyHandle root = nullptr;
  Case("create the probe's key", CreateOutcome(kRoot, &root));
  const std::pair<const char*, std::u16string> paths[] = {
      {"plain", Key(u"Plain")},
      {"leading separator", u"\\" + Key(u"Lead")},
      {"doubled separator", std::u16string(kRoot) + u"\\\\Doubled"},
      {"trailing separator", Key(u"Trail\\")},
      {"two trailing separators", Key(u"Trail2\\\\")},
      {"blank name", Key(u" ")},
      {"dot name", Key(u".")},
      {"dot-dot name", Key(u"..")},
      {"forward slash inside", Key(u"a/b")},
      {"star", Key(u"st*r")},
      {"empty", u""},
      {"key of 256", Key(std::u16string(256, u'k'))},
      {"key of 257", Key(std::u16string(257, u'k'))},
      {"non-Latin", Key(u"ключ")},
  };
  CaseEach("create", paths, [](const std::u16string& path) { return CreateOutcome(path); });
  CaseEach("open", paths, [](const std::u16string& path) { return OpenOutcome(path); });
  Case("open, other case", OpenOutcome(Key(u"PLAIN")));
  Case("open, non-Latin other case", OpenOutcome(Key(u"КЛЮЧ")));
  Case("open, doubled separator to an existing key", OpenOutcome(u"SOFTWARE\\\\ZentrisProbe\\Plain"));
  Case("open, leading separator to an existing key", OpenOutcome(u"\\SOFTWARE\\ZentrisProbe\\Plain"));
  std::vector<std::u16string> names;
  std::u16string name;
  for (std::uint32_t i = 0; RegEnumKeyEx(root, i, &name) == kSuccess; ++i)
    names.push_back(name.size() > 20
                        ? u"(" + std::u16string(1, name[0]) + u" x" + Widen(std::to_string(name.size())) + u")"
                        : name);
  Case("subkeys in order", List(names));
  Case("enumerate beyond the end", StatusOf(RegEnumKeyEx(root, 999, &name)));

  KeyHandle values = nullptr;
  CreateOutcome(Key(u"Values"), &values);
  const std::u16string text = u"abc";
  auto bytesOf = [](std::u16string_view s, bool terminated) {
    std::vector<std::uint8_t> out;
    for (char16_t c : s) {
      out.push_back(static_cast<std::uint8_t>(c));
      out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    if (terminated) out.insert(out.end(), {0, 0});
    return out;
  };
  auto terminated = bytesOf(text, true);
  auto bare = bytesOf(text, false);
  Case("set REG_SZ", StatusOf(RegSetValueEx(values, u"sz", kRegSz, terminated.data(), 8)));
  Case("set REG_SZ without terminator", StatusOf(RegSetValueEx(values, u"bare", kRegSz, bare.data(), 6)));
  Case("set REG_SZ of odd size", StatusOf(RegSetValueEx(values, u"odd", kRegSz, terminated.data(), 5)));
  Case("set REG_MULTI_SZ without final terminator",
       StatusOf(RegSetValueEx(values, u"multi", kRegMultiSz, terminated.data(), 8)));
  std::uint8_t dword[4] = {1, 2, 3, 4};
  Case("set REG_DWORD of 3 bytes", StatusOf(RegSetValueEx(values, u"short", kRegDword, dword, 3)));
  Case("set REG_DWORD", StatusOf(RegSetValueEx(values, u"dword", kRegDword, dword, 4)));
  Case("set type 99", StatusOf(RegSetValueEx(values, u"odd type", 99, dword, 4)));
  Case("set empty binary", StatusOf(RegSetValueEx(values, u"empty", kRegBinary, nullptr, 0)));
  Case("set the default value", StatusOf(RegSetValueEx(values, u"", kRegSz, terminated.data(), 8)));
  Case("set a name of 16383", StatusOf(RegSetValueEx(values, std::u16string(16383, u'v'), kRegDword, dword, 4)));
  Case("set a name of 16384", StatusOf(RegSetValueEx(values, std::u16string(16384, u'v'), kRegDword, dword, 4)));
  for (const auto& [what, value] : std::vector<std::pair<const char*, std::u16string>>{{"REG_SZ", u"sz"},
                                                                                       {"without terminator", u"bare"},
                                                                                       {"odd size", u"odd"},
                                                                                       {"multi", u"multi"},
                                                                                       {"short dword", u"short"},
                                                                                       {"empty", u"empty"},
                                                                                       {"default", u""},
                                                                                       {"missing", u"none"}}) {
    Case(std::string("size of ") + what, Query(values, value, false, 0));
    for (std::uint32_t room : {0u, 2u, 6u, 8u, 10u}) {
      Case(std::string("read ") + what + " into " + Number(room), Query(values, value, true, room));
    }
  }
  names.clear();
  std::vector<std::string> enumerated;
  for (std::uint32_t i = 0;; ++i) {
    std::uint8_t data[8];
    std::uint32_t size = sizeof data;
    std::uint32_t type = 0;
    Status status = RegEnumValue(values, i, &name, &type, data, &size);
    if (status == kNoMoreItems) break;
    enumerated.push_back(std::to_string(i) + ":" + (name.size() > 20 ? "(long)" : Text(name)) + "=" + StatusOf(status) +
                         "/" + Number(size));
    if (i > 40) break;
  }
  std::string joined;
  for (const auto& e : enumerated) joined += e + " ";
  Case("values in order, with 8-byte buffers", joined);
  std::uint32_t size = 2;
  std::uint8_t small[2];
  Status status = RegEnumValue(values, 0, &name, nullptr, small, &size);
  Case("enumerate into 2 bytes", StatusOf(status) + " size " + Number(size) + " name " + Text(name));
  RegKeyInfo info;
  Case("info", StatusOf(RegQueryInfoKey(values, &info)) + " subkeys " + Number(info.subKeys) + " values " +
                   Number(info.values) + " longest name " + Number(info.maxValueNameLength) + " longest data " +
                   Number(info.maxValueDataLength));
  Case("delete a missing value", StatusOf(RegDeleteValue(values, u"none")));
  Case("delete a value in other case", StatusOf(RegDeleteValue(values, u"SZ")));
  Case("delete the default value", StatusOf(RegDeleteValue(values, u"")));
  Case("delete the default value again", StatusOf(RegDeleteValue(values, u"")));
  RegCloseKey(values);

  KeyHandle readOnly = nullptr;
  RegOpenKeyEx(HkeyLocalMachine(), Key(u"Values"), 0, kKeyRead, &readOnly);
  Case("set through a read handle", StatusOf(RegSetValueEx(readOnly, u"x", kRegDword, dword, 4)));
  Case("create through a read handle", StatusOf(RegCreateKeyEx(readOnly, u"Sub", u"", 0, kKeyRead, &values, nullptr)));
  RegCloseKey(readOnly);
  Case("delete a key with subkeys", StatusOf(RegDeleteKey(HkeyLocalMachine(), std::u16string(kRoot))));
  Case("delete a missing key", StatusOf(RegDeleteKey(HkeyLocalMachine(), Key(u"None"))));
  CreateOutcome(Key(u"Twice"));
  Case("delete, leading separator", StatusOf(RegDeleteKey(HkeyLocalMachine(), u"\\" + Key(u"Twice"))));
  Case("delete tree, leading separator", StatusOf(RegDeleteTree(HkeyLocalMachine(), u"\\" + Key(u"Twice"))));
  Case("delete, doubled separator", StatusOf(RegDeleteKey(HkeyLocalMachine(), std::u16string(kRoot) + u"\\\\Twice")));
  Case("delete with trailing separator", StatusOf(RegDeleteKey(HkeyLocalMachine(), Key(u"Plain\\"))));
  Case("delete the empty name", StatusOf(RegDeleteKey(root, u"")));
  KeyHandle doomed = nullptr;
  CreateOutcome(Key(u"Doomed"), &doomed);
  RegDeleteKey(HkeyLocalMachine(), Key(u"Doomed"));
  Case("set in a deleted key", StatusOf(RegSetValueEx(doomed, u"x", kRegDword, dword, 4)));
  Case("enumerate a deleted key", StatusOf(RegEnumKeyEx(doomed, 0, &name)));
  RegCloseKey(doomed);
  Case("close twice", StatusOf(RegCloseKey(doomed)));
  Case("close the root", StatusOf(RegCloseKey(HkeyLocalMachine())));
  Case("open with null root", StatusOf(RegOpenKeyEx(nullptr, u"SOFTWARE", 0, kKeyRead, &doomed)));
  RegCloseKey(root);
}

}  // namespace probe
