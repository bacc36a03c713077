// attrib: shows or changes the read-only, system and hidden attributes of
// files on the machine, with attrib.exe's syntax and output:
//   attrib [+R|-R] [+A|-A] [+S|-S] [+H|-H] [PATH] [/S [/D]]
// Each file shown takes one line: "A" for archive in column 1, S, H and R in
// columns 4 to 6, the full path from column 12. PATH may hold wildcards in
// its last component; they match files only, and directories too with /D;
// without PATH every file of the current directory is shown. /S looks for
// the last component in the directory and in all directories below it, each
// directory's own matches before those of its subdirectories. The machine
// keeps no backup state, so that files always carry the archive bit: +A and
// -A are taken and change nothing, as under Wine.
#include <iostream>
#include <string>
#include <vector>

#include "common/command_table.h"
#include "platform/files.h"
#include "platform/text.h"
#include "windows_help.h"

namespace {

using platform::FindData;

struct Change {
  std::uint32_t set = 0;
  std::uint32_t clear = 0;
  bool Any() const { return set || clear; }
  bool Mentions(std::uint32_t bit) const { return (set | clear) & bit; }
};

std::optional<std::uint32_t> AttributeLetter(char letter) {
  switch (letter) {
    case 'A': case 'a': return platform::kFileAttributeArchive;
    case 'R': case 'r': return platform::kFileAttributeReadonly;
    case 'S': case 's': return platform::kFileAttributeSystem;
    case 'H': case 'h': return platform::kFileAttributeHidden;
    default: return std::nullopt;
  }
}

std::string Line(std::uint32_t attributes, const std::u16string& path) {
  std::string flags(11, ' ');
  if (attributes & platform::kFileAttributeArchive) flags[0] = 'A';
  if (attributes & platform::kFileAttributeSystem) flags[3] = 'S';
  if (attributes & platform::kFileAttributeHidden) flags[4] = 'H';
  if (attributes & platform::kFileAttributeReadonly) flags[5] = 'R';
  return flags + platform::WideToUtf8(path);
}

bool HasWildcards(std::u16string_view path) { return path.find_first_of(u"*?") != std::u16string_view::npos; }

bool IsDirectory(const FindData& data) { return data.fileAttributes & platform::kFileAttributeDirectory; }
bool IsDotEntry(const FindData& data) { return data.fileName == u"." || data.fileName == u".."; }

using Entries = std::vector<std::pair<std::u16string, FindData>>;

// The entries of `directory` (ending in a separator) that `pattern` finds.
Entries Find(const std::u16string& directory, const std::u16string& pattern) {
  Entries out;
  FindData data;
  platform::Handle find = platform::FindFirstFile(directory + pattern, &data);
  if (find == platform::kInvalidHandleValue) return out;
  do {
    if (!IsDotEntry(data)) out.emplace_back(directory + data.fileName, data);
  } while (platform::FindNextFile(find, &data));
  platform::FindClose(find);
  return out;
}

struct Search {
  bool subdirectories = false;  // /S
  bool directories = false;     // /D
};

// What the pattern matches in the directory, and with /S below it: files,
// directories where they are asked for (/D) or named without wildcards.
void Collect(const std::u16string& directory, const std::u16string& pattern, const Search& search, Entries& out) {
  bool wildcards = HasWildcards(pattern);
  for (auto& entry : Find(directory, pattern)) {
    if (IsDirectory(entry.second) && wildcards && !search.directories) continue;
    out.push_back(std::move(entry));
  }
  if (!search.subdirectories) return;
  for (const auto& [path, data] : Find(directory, u"*")) {
    if (IsDirectory(data)) Collect(path + u"\\", pattern, search, out);
  }
}

Entries Matches(const std::u16string& path, const Search& search) {
  std::u16string full = platform::GetFullPathName(path);
  std::size_t slash = full.find_last_of(u'\\');
  Entries out;
  Collect(full.substr(0, slash + 1), full.substr(slash + 1), search, out);
  return out;
}

// Applies a change to one entry; false (with attrib.exe's message) when it is refused.
bool Apply(const Change& change, const std::u16string& path, std::uint32_t attributes) {
  if (attributes & platform::kFileAttributeSystem && !change.Mentions(platform::kFileAttributeSystem)) {
    std::cout << "Not resetting system file - " << platform::WideToUtf8(path) << "\n";
    return false;
  }
  if (attributes & platform::kFileAttributeHidden && !change.Mentions(platform::kFileAttributeHidden)) {
    std::cout << "Not resetting hidden file - " << platform::WideToUtf8(path) << "\n";
    return false;
  }
  std::uint32_t updated = (attributes | change.set) & ~change.clear;
  if (!platform::SetFileAttributes(path, updated & (platform::kFileAttributeReadonly |
                                                    platform::kFileAttributeHidden |
                                                    platform::kFileAttributeSystem))) {
    std::cout << (platform::GetLastError() == platform::kAccessDenied ? "Access denied - " : "Unable to change - ")
              << platform::WideToUtf8(path) << "\n";
    return false;
  }
  return true;
}

int RunAttrib(const std::vector<std::string>& args) {
  Change change;
  Search search;
  std::optional<std::u16string> path;
  for (const auto& arg : args) {
    if (arg.size() == 2 && (arg[0] == '+' || arg[0] == '-')) {
      if (auto bit = AttributeLetter(arg[1])) {
        (arg[0] == '+' ? change.set : change.clear) |= *bit;
        continue;
      }
    }
    if (arg.size() == 2 && arg[0] == '/' && (arg[1] == 'S' || arg[1] == 's')) {
      search.subdirectories = true;
      continue;
    }
    if (arg.size() == 2 && arg[0] == '/' && (arg[1] == 'D' || arg[1] == 'd')) {
      search.directories = true;
      continue;
    }
    if (path || arg.empty() || arg[0] == '+' || arg[0] == '-' || arg[0] == '/') {
      std::cout << "Parameter format not correct - " << arg << "\n";
      return 1;
    }
    path = platform::Utf8ToWide(arg);
  }
  auto matches = Matches(path.value_or(u"*"), search);
  if (matches.empty()) {
    std::cout << "File not found - " << platform::WideToUtf8(platform::GetFullPathName(path.value_or(u"*")))
              << "\n";
    return 1;
  }
  int result = 0;
  for (const auto& [full, data] : matches) {
    if (!change.Any()) {
      std::cout << Line(data.fileAttributes, full) << "\n";
    } else if (!Apply(change, full, data.fileAttributes)) {
      result = 1;
    }
  }
  return result;
}

// attrib /? wherever it stands: no file is named "/?".
std::optional<std::string> Help(const std::vector<std::string>& args) {
  for (const auto& arg : args) {
    if (zentris::help::IsHelpWord(arg)) return zentris::help::AttribHelp();
  }
  return std::nullopt;
}

const zentris::RawCommandRegistration registration{
    "attrib", "Shows or changes file attributes, as attrib.exe (attrib /? for its usage)", RunAttrib, Help};

}  // namespace
