// GetPrivateProfileString over INI text.
#include <unistd.h>

#include <string>
#include <vector>

#include "open_file.h"
#include "platform/files.h"
#include "platform/text.h"

namespace platform {
namespace {

struct ProfileEntry {
  std::u16string key;
  std::u16string value;
};
struct ProfileSection {
  std::u16string name;
  std::vector<ProfileEntry> entries;
};

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r'; }

std::u16string Trim(std::u16string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  return std::u16string(text.substr(b, e - b));
}

std::u16string Decode(const std::string& bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    std::u16string out;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return out;
  }
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) return Utf8ToWide(std::string_view(bytes).substr(3));
  return AnsiToWide(bytes);
}

std::optional<std::string> ReadWholeFile(std::u16string_view fileName) {
  Handle file = posix::OpenHostFile(fileName, kGenericRead, kFileShareRead | kFileShareWrite,
                                    kOpenExisting, 0);
  if (file == kInvalidHandleValue) return std::nullopt;
  auto* open = posix::LookupObject<posix::OpenFile>(file);
  std::string bytes;
  char buffer[8192];
  ssize_t n = 0;
  while ((n = read(open->Fd(), buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
  CloseHandle(file);
  return bytes;
}

std::vector<ProfileSection> Parse(std::u16string_view text) {
  std::vector<ProfileSection> sections;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(u'\n', start);
    if (end == std::u16string_view::npos) end = text.size();
    std::u16string line = Trim(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == u';') continue;
    if (line[0] == u'[') {
      std::size_t close = line.find(u']');
      sections.push_back({Trim(std::u16string_view(line).substr(1, close == std::u16string::npos ? line.npos : close - 1)), {}});
      continue;
    }
    if (sections.empty()) continue;  // entries before the first section belong to none
    std::size_t eq = line.find(u'=');
    ProfileEntry entry;
    entry.key = Trim(std::u16string_view(line).substr(0, eq));
    if (eq != std::u16string::npos) {
      entry.value = Trim(std::u16string_view(line).substr(eq + 1));
      if (entry.value.size() >= 2 && (entry.value[0] == u'"' || entry.value[0] == u'\'') &&
          entry.value.back() == entry.value[0]) {
        entry.value = entry.value.substr(1, entry.value.size() - 2);
      }
    }
    sections.back().entries.push_back(std::move(entry));
  }
  return sections;
}

const ProfileSection* FindSection(const std::vector<ProfileSection>& sections, std::u16string_view name) {
  for (const auto& s : sections) {
    if (EqualsIgnoreCase(s.name, name)) return &s;
  }
  return nullptr;
}

// Copies one value: at most size - 1 characters and a terminator.
std::uint32_t CopyValue(std::u16string_view value, char16_t* out, std::uint32_t size) {
  std::size_t count = std::min<std::size_t>(value.size(), size - 1);
  value.copy(out, count);
  out[count] = u'\0';
  return static_cast<std::uint32_t>(count);
}

// Copies a list of names, each with its terminator, and a final terminator;
// size - 2 when it does not fit.
std::uint32_t CopyList(const std::vector<std::u16string>& names, char16_t* out, std::uint32_t size) {
  std::u16string all;
  for (const auto& n : names) {
    all += n;
    all.push_back(u'\0');
  }
  if (all.size() + 1 <= size) {
    all.copy(out, all.size());
    out[all.size()] = u'\0';
    return static_cast<std::uint32_t>(all.size());
  }
  if (size < 2) {
    out[0] = u'\0';
    return 0;
  }
  all.copy(out, size - 2);
  out[size - 2] = u'\0';
  out[size - 1] = u'\0';
  return size - 2;
}

}  // namespace

std::uint32_t GetPrivateProfileString(std::optional<std::u16string_view> appName,
                                      std::optional<std::u16string_view> keyName,
                                      std::u16string_view defaultValue, char16_t* returnedString,
                                      std::uint32_t size, std::u16string_view fileName) {
  if (!returnedString || size == 0) return 0;
  std::u16string path(fileName);
  if (path.find_first_of(u"\\/:") == std::u16string::npos) path = GetWindowsDirectory() + u"\\" + path;
  std::u16string fallback(defaultValue);
  while (!fallback.empty() && fallback.back() == u' ') fallback.pop_back();

  auto bytes = ReadWholeFile(path);
  std::vector<ProfileSection> sections = bytes ? Parse(Decode(*bytes)) : std::vector<ProfileSection>{};
  if (!appName) {
    std::vector<std::u16string> names;
    for (const auto& s : sections) names.push_back(s.name);
    return CopyList(names, returnedString, size);
  }
  // The names asked for lose their blanks as the file's names do.
  const ProfileSection* section = FindSection(sections, Trim(*appName));
  if (!keyName) {
    std::vector<std::u16string> names;
    if (section) {
      for (const auto& e : section->entries) names.push_back(e.key);
    }
    // A section that is missing, or holds no key, gives the default.
    if (names.empty()) return CopyValue(fallback, returnedString, size);
    return CopyList(names, returnedString, size);
  }
  if (section) {
    for (const auto& e : section->entries) {
      if (EqualsIgnoreCase(e.key, Trim(*keyName))) {
        SetLastError(kSuccess);
        return CopyValue(e.value, returnedString, size);
      }
    }
  }
  SetLastError(kFileNotFound);
  return CopyValue(fallback, returnedString, size);
}

}  // namespace platform
