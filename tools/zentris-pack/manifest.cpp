#include "manifest.h"

#include <charconv>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>

#include "common/file_argument.h"
#include "platform/text.h"
#include "toolkit/package/word_list.h"
#include "toolkit/package/zip_file.h"

namespace pack {

const char kManifestHelp[] =
    "Manifest: one member per line, words separated by blanks, a word in double\n"
    "quotes may hold blanks; empty lines and lines starting with # are skipped.\n"
    "  SECTION SOURCE NAME [FIELD=VALUE ...]\n"
    "SECTION  the section that chooses the destination directory\n"
    "SOURCE   the file to store: C:\\... on the machine, else a host file relative\n"
    "         to the manifest; or - for none\n"
    "NAME     the name the file is installed under\n"
    "Fields (defaults in brackets):\n"
    "  version=TEXT        [the source's PE file version, or empty without one]\n"
    "  checkVersion=N      [0] nonzero: keep an installed file of the same or a newer version\n"
    "  overwriteMode=N     [3] 2: never overwrite an installed file\n"
    "  shared=N            [0] nonzero: a shared DLL, counted in SharedDLLs\n"
    "  kind=N              [0] 0: a file to copy; other kinds are carried only\n"
    "  store=szdd|plain    [szdd] SZDD-compressed or stored as it is\n"
    "  size=N              [the source's size] the expanded size recorded\n"
    "  extra1..extra4=TEXT, extraValue=N   [empty, 0] carried, not interpreted\n";

namespace {

bool ParseNumber(const std::string& text, std::int32_t& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && !text.empty();
}

std::string Narrow(const std::u16string& text) { return platform::WideToUtf8(text); }

// Applies one FIELD=VALUE word; false with a reason when it is not one.
bool ApplyField(const std::u16string& word, ManifestEntry& entry, std::string& reason) {
  std::size_t equals = word.find(u'=');
  if (equals == std::u16string::npos) {
    reason = "'" + Narrow(word) + "' is not FIELD=VALUE";
    return false;
  }
  std::string field = Narrow(word.substr(0, equals));
  std::u16string value = word.substr(equals + 1);
  package::CFileInfo& info = entry.info;
  const std::map<std::string, std::u16string*> texts = {
      {"version", &info.version}, {"extra1", &info.extra1}, {"extra2", &info.extra2},
      {"extra3", &info.extra3},   {"extra4", &info.extra4}};
  const std::map<std::string, std::int32_t*> numbers = {
      {"checkVersion", &info.checkVersion}, {"overwriteMode", &info.overwriteMode},
      {"shared", &info.shared},             {"kind", &info.kind},
      {"size", &info.size},                 {"extraValue", &info.extraValue}};
  if (auto text = texts.find(field); text != texts.end()) {
    *text->second = value;
    if (field == "version") entry.versionGiven = true;
    return true;
  }
  if (auto number = numbers.find(field); number != numbers.end()) {
    if (!ParseNumber(Narrow(value), *number->second)) {
      reason = field + " needs a 32-bit decimal number, not '" + Narrow(value) + "'";
      return false;
    }
    if (field == "size") entry.sizeGiven = true;
    return true;
  }
  if (field == "store") {
    if (value != u"szdd" && value != u"plain") {
      reason = "store is szdd or plain, not '" + Narrow(value) + "'";
      return false;
    }
    entry.compress = value == u"szdd";
    return true;
  }
  reason = "unknown field '" + field + "'";
  return false;
}

// Where a word opens a double quote that the line never closes (the splitter
// would take the rest of the line as the word).
std::optional<std::size_t> UnclosedQuote(std::u16string_view line) {
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  for (std::size_t i = 0; i < line.size();) {
    if (blank(line[i])) {
      ++i;
    } else if (line[i] == u'"') {
      std::size_t close = line.find(u'"', i + 1);
      if (close == std::u16string_view::npos) return i;
      i = close + 1;
    } else {
      while (i < line.size() && !blank(line[i])) ++i;
    }
  }
  return std::nullopt;
}

bool ParseLine(const std::u16string& line, const std::string& baseDirectory, ManifestEntry& entry,
               std::string& reason) {
  if (auto quote = UnclosedQuote(line)) {
    reason = "the quote opened at column " + std::to_string(*quote + 1) + " is not closed";
    return false;
  }
  package::WordList words;
  words.Split(line);
  if (words.Count() < 3) {
    reason = "a member needs SECTION SOURCE NAME";
    return false;
  }
  entry.info.section = words[0];
  entry.info.fileName = words[2];
  if (words[1] != u"-") {
    // The tools' one convention: C:\... is a file on the machine; any other
    // name a host file, here relative to the manifest's directory.
    std::string given = platform::WideToUtf8(words[1]);
    if (zentris::IsMachinePath(given)) {
      auto host = zentris::HostPathOf(given, reason);
      if (!host) return false;
      entry.source = *host;
    } else {
      std::filesystem::path source(given);
      entry.source = (source.is_relative() ? std::filesystem::path(baseDirectory) / source : source).string();
    }
  }
  for (std::size_t i = 3; i < words.Count(); ++i)
    if (!ApplyField(words[i], entry, reason)) return false;
  if (entry.info.section.empty()) {
    reason = "the section is empty";
    return false;
  }
  if (entry.info.kind == 0 && entry.info.fileName.empty()) {
    reason = "a member of kind 0 needs a name";
    return false;
  }
  if (!package::IsContainedFileName(entry.info.fileName)) {
    reason = "the name '" + Narrow(entry.info.fileName) + "' leaves the destination directory";
    return false;
  }
  return true;
}

}  // namespace

std::optional<std::vector<ManifestEntry>> ParseManifest(const std::string& text,
                                                        const std::string& baseDirectory,
                                                        std::string& error) {
  std::vector<ManifestEntry> entries;
  // A manifest saved by Notepad begins with a UTF-8 byte order mark.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  std::istringstream lines(text.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0
                               ? text.substr(kByteOrderMark.size())
                               : text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    ManifestEntry entry;
    entry.line = number;
    std::string reason;
    if (!ParseLine(platform::Utf8ToWide(line), baseDirectory, entry, reason)) {
      error = std::to_string(number) + ": " + reason;
      return std::nullopt;
    }
    entries.push_back(std::move(entry));
  }
  if (entries.size() > 0xFFFF) {
    error = "a package holds at most 65535 members, the manifest has " + std::to_string(entries.size());
    return std::nullopt;
  }
  return entries;
}

}  // namespace pack
