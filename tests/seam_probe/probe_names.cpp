// Temporary names, wildcards, profile strings and the machine's path facts.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/status.h"
#include "platform/text.h"
#include "probe_files.h"
#include "probe_report.h"

namespace probe {

using namespace platform;

namespace {

// The name GetTempFileName gives, relative to the probe's directory.
std::string TempName(std::u16string_view dir, std::u16string_view prefix, std::uint32_t unique, bool chosen = false) {
  std::u16string name;
  SetLastError(0);
  std::uint32_t number = GetTempFileName(dir, prefix, unique, &name);
  if (number == 0) return "err " + std::to_string(GetLastError());
  std::u16string base(kBase);
  if (name.compare(0, base.size(), base) == 0) name = u"%D%" + name.substr(base.size());
  bool made = GetFileAttributes(dir.empty() ? name : std::u16string(dir) + name.substr(name.find_last_of(u'\\'))) !=
              kInvalidFileAttributes;
  // A number the call chose differs from run to run: only its name's form is shown.
  if (chosen) return std::string("number chosen, ") + (made ? "file made" : "no file");
  // The digits and the extension in upper case: their letter case is a case of its own.
  const std::size_t digits = name.find_last_of(u'\\') + 1 + std::min<std::size_t>(prefix.size(), 3);
  name = name.substr(0, digits) + UpperCase(name.substr(digits));
  return Hex(number) + " " + Text(name) + (made ? " file made" : " no file");
}

// The name GetTempFileName gives, as it spells it, without its directory.
std::string TempLeaf(std::u16string_view dir, std::u16string_view prefix, std::uint32_t unique) {
  std::u16string name;
  if (GetTempFileName(dir, prefix, unique, &name) == 0) return "err " + std::to_string(GetLastError());
  return Text(name.substr(name.find_last_of(u'\\') + 1));
}

std::vector<std::u16string> Matches(std::u16string_view pattern) {
  std::vector<std::u16string> names;
  FindData found;
  Handle find = FindFirstFile(pattern, &found);
  if (find == kInvalidHandleValue) return {u"err " + Widen(std::to_string(GetLastError()))};
  do names.push_back(found.fileName);
  while (FindNextFile(find, &found));
  Status end = GetLastError();
  FindClose(find);
  if (end != kNoMoreFiles) names.push_back(u"end " + Widen(std::to_string(end)));
  return names;
}

std::string Profile(std::optional<std::u16string_view> section, std::optional<std::u16string_view> key,
                    std::u16string_view fallback, std::uint32_t size, std::u16string_view file) {
  std::u16string buffer(size + 2, u'#');
  SetLastError(0);
  std::uint32_t n = GetPrivateProfileString(section, key, fallback, buffer.data(), size, file);
  Status error = GetLastError();
  // What the call wrote: the characters and the terminator after them.
  std::u16string shown = buffer.substr(0, std::min<std::size_t>(n + 1, size));
  return Number(n) + " \"" + Text(shown) + "\"" + (error ? " le " + std::to_string(error) : "");
}

}  // namespace

void ProbeTempNames() {
  Area("temp names");
  CreateDirectory(At(u"tmp"));
  const std::u16string dir = At(u"tmp");
  Case("unique 1", TempName(dir, u"abc", 1));
  Case("unique 0x2345", TempName(dir, u"abc", 0x2345));
  Case("unique 0x12345", TempName(dir, u"abc", 0x12345));
  Case("unique 0xFFFF", TempName(dir, u"abc", 0xFFFF));
  Case("unique 0xABCD0000", TempName(dir, u"abc", 0xABCD0000u, true));
  Case("unique 0x10000", TempName(dir, u"abc", 0x10000, true));
  Case("unique 0", TempName(dir, u"abc", 0, true));
  Case("prefix empty", TempName(dir, u"", 0x42));
  Case("prefix one letter", TempName(dir, u"q", 0x42));
  Case("prefix longer than three", TempName(dir, u"abcdef", 0x42));
  Case("prefix lower case kept", TempName(dir, u"xYz", 0x42));
  Case("directory with separator", TempName(dir + u"\\", u"abc", 0x43));
  Case("directory missing", TempName(At(u"none"), u"abc", 0x44));
  Case("directory is a file", TempName(At(u"name.txt"), u"abc", 0x45));
  Case("directory 246 long", TempName(u"C:\\" + std::u16string(243, u'd'), u"abc", 0x46));
  Case("directory 247 long", TempName(u"C:\\" + std::u16string(244, u'd'), u"abc", 0x47));
  MakeFile(dir + u"\\abc0050.tmp");
  Case("given number of an existing file", TempName(dir, u"abc", 0x50));
  Case("letter case of the digits and the extension", TempLeaf(dir, u"abc", 0xABCD));
}

void ProbeWildcards() {
  Area("wildcards");
  CreateDirectory(At(u"wild"));
  for (const char16_t* name : {u"abc", u"abc.txt", u"a.txtx", u"ab.c.d", u"abcdefghij.txt", u"x.t", u"noext", u"b.TXT",
                               u"abc.", u"a b.txt", u".dotfile"}) {
    MakeFile(At(std::u16string(u"wild\\") + name));
  }
  for (const char16_t* pattern :
       {u"*",      u"*.*",          u"*.",    u"a*.",  u"*.txt",  u"*.TXT", u"???.*", u"???",  u"?",
        u"a?c",    u"*c",           u"*.t?t", u"a*.*", u"*.txt*", u"ABC*",  u"*.t",   u"*t",   u"a*",
        u"*.?",    u"????????.???", u".*",    u"*.d",  u"ab.c.*", u"* *",   u"abc.*", u"abc?", u"*.txtx",
        u"a.txt?", u"a.txt*",       u"<",     u">",    u"\"",     u"*.x*"}) {
    Case(std::string("pattern ") + Text(pattern), List(Matches(At(std::u16string(u"wild\\") + pattern))));
  }
  Case("pattern in a missing directory", List(Matches(At(u"none\\*"))));
  Case("pattern, a file as directory", List(Matches(At(u"wild\\abc.txt\\*"))));
  Case("directory itself", List(Matches(At(u"wild"))));
  Case("directory with separator", List(Matches(At(u"wild\\"))));
  Case("drive root dot entries", List(Matches(u"C:\\.")));
  Case("dot entries of a directory", List(Matches(At(u"wild\\.*"))));
  Case("empty pattern", List(Matches(u"")));
}

void ProbeProfiles() {
  Area("profile strings");
  const std::u16string file = At(u"probe.ini");
  MakeFile(file,
           "[Plain]\r\nkey=value\r\nKEY2 = spaced value  \r\nquoted=\"in quotes\"\r\nhalf=\"open\r\n"
           "noequals\r\n=novalue\r\nempty=\r\n;comment=1\r\n  indented=yes\r\ndup=first\r\ndup=second\r\n"
           "[ Blank Section ]\r\ninside=1\r\n[Two Words]\r\nk=v\r\n[Empty]\r\n[plain]\r\nlater=2\r\n"
           "[Unclosed\r\nu=1\r\n");
  const std::pair<const char*, std::pair<const char16_t*, const char16_t*>> lookups[] = {
      {"plain", {u"Plain", u"key"}},
      {"case of section and key", {u"PLAIN", u"KEY"}},
      {"blanks around", {u"Plain", u"KEY2"}},
      {"quotes", {u"Plain", u"quoted"}},
      {"unclosed quote", {u"Plain", u"half"}},
      {"line without equals", {u"Plain", u"noequals"}},
      {"empty key name", {u"Plain", u""}},
      {"empty value", {u"Plain", u"empty"}},
      {"comment", {u"Plain", u";comment"}},
      {"indented", {u"Plain", u"indented"}},
      {"duplicate key", {u"Plain", u"dup"}},
      {"section with blanks, as written", {u" Blank Section ", u"inside"}},
      {"section with blanks, trimmed", {u"Blank Section", u"inside"}},
      {"section of two words", {u"Two Words", u"k"}},
      {"repeated section", {u"Plain", u"later"}},
      {"unclosed section", {u"Unclosed", u"u"}},
      {"missing key", {u"Plain", u"nosuch"}},
      {"missing section", {u"NoSuch", u"key"}},
  };
  for (const auto& [what, names] : lookups) {
    Case(what, Profile(names.first, names.second, u"dflt  ", 64, file));
  }
  Case("key list", Profile(u"Plain", std::nullopt, u"", 256, file));
  Case("key list of an empty section", Profile(u"Empty", std::nullopt, u"dflt", 64, file));
  Case("key list of a missing section", Profile(u"NoSuch", std::nullopt, u"dflt", 64, file));
  Case("section list", Profile(std::nullopt, std::nullopt, u"", 256, file));
  Case("section list, short buffer", Profile(std::nullopt, std::nullopt, u"", 8, file));
  Case("key list, short buffer", Profile(u"Plain", std::nullopt, u"", 8, file));
  Case("value, short buffer", Profile(u"Plain", u"quoted", u"", 4, file));
  Case("value, buffer of 1", Profile(u"Plain", u"key", u"", 1, file));
  Case("value, buffer of 2", Profile(u"Plain", u"key", u"", 2, file));
  Case("default, short buffer", Profile(u"Plain", u"nosuch", u"longdefault", 5, file));
  Case("default with quotes", Profile(u"Plain", u"nosuch", u"\"q\"", 16, file));
  Case("missing file", Profile(u"Plain", u"key", u"dflt", 16, At(u"none.ini")));
  Case("missing file, key list", Profile(u"Plain", std::nullopt, u"dflt", 16, At(u"none.ini")));
  MakeFile(At(u"utf16.ini"), std::string("\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0\xB1\x03\r\0\n\0", 22));
  Case("UTF-16 file", Profile(u"S", u"k", u"", 16, At(u"utf16.ini")));
}

void ProbeMachineFacts() {
  Area("machine facts");
  for (const char16_t* path :
       {u"c:\\A", u"C:\\a\\..\\b", u"C:\\a\\.\\b\\", u"C:/a/b", u"C:\\a\\b.", u"C:\\a. \\b ", u"C:\\..\\..",
        u"C:\\a\\\\b", u"\\\\?\\C:\\a\\..\\b", u"\\\\.\\C:\\a", u"C:\\a\\b\\..", u"C:\\a\\...", u"c:\\A\\B c",
        u"C:\\a\\b:s", u"C:\\nul", u"C:\\a\\con.txt", u"C:\\", u"C:\\a\\b\\.\\"}) {
    Case(std::string("full path of ") + Text(path), Text(GetFullPathName(path)));
  }
  for (const char16_t* root : {u"C:\\", u"C:", u"C:/", u"c:\\", u"Q:\\", u"C:\\windows", u"C:\\windows\\",
                               u"\\\\?\\C:\\", u"A:\\", u"\\\\server\\share\\", u"1:\\"}) {
    Case(std::string("drive type of ") + Text(root), Number(GetDriveType(root)));
  }
  Case("windows directory", Text(GetWindowsDirectory()));
  Case("system directory", Text(GetSystemDirectory()));
  const std::uint32_t before = SetErrorMode(1);  // set before the mode is read back
  Case("error mode", Number(before) + " then " + Number(GetErrorMode()));
  SetErrorMode(0);
  auto search = [](std::u16string_view path, std::u16string_view name, std::u16string_view extension) {
    SetLastError(0);
    auto found = SearchPath(path, name, extension);
    if (!found) return "err " + std::to_string(GetLastError());
    std::u16string shown = *found;
    std::u16string base(kBase);
    if (shown.compare(0, base.size(), base) == 0) shown = u"%D%" + shown.substr(base.size());
    return Text(shown);
  };
  MakeFile(At(u"search.dat"));
  Case("search, extension added", search(kBase, u"search", u".dat"));
  Case("search, extension kept", search(kBase, u"search.dat", u".txt"));
  Case("search, other case", search(kBase, u"SEARCH.DAT", u""));
  Case("search, missing", search(kBase, u"nosuch.dat", u""));
  Case("search, two directories", search(std::u16string(u"C:\\none;") + std::u16string(kBase), u"search.dat", u""));
  Case("search, path given in the name", search(u"C:\\none", At(u"search.dat"), u""));
  Case("search, extension without dot", search(kBase, u"search", u"dat"));
  Case("search, empty name", search(kBase, u"", u""));
}

}  // namespace probe
