#include "member_views.h"

#include <algorithm>

#include "common/json_text.h"
#include "platform/text.h"

namespace pack {
namespace {

std::string Utf8(const std::u16string& text) { return platform::WideToUtf8(text); }

// Columns on the screen: UTF-8 continuation bytes take none.
std::size_t Width(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The text cut to `width` columns, ending in "..." when it was longer.
std::string Fit(const std::string& text, std::size_t width) {
  if (Width(text) <= width) return text;
  std::string out;
  std::size_t columns = 0;
  std::size_t keep = width > 3 ? width - 3 : 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (starts && columns++ == keep) break;
    out += text[i];
  }
  return out + std::string(std::min<std::size_t>(3, width), '.');
}

std::string Pad(const std::string& text, std::size_t width, bool right) {
  std::string fitted = Fit(text, width);
  std::string blanks(width - Width(fitted), ' ');
  return right ? blanks + fitted : fitted + blanks;
}

// The installing rules that differ from a plain file's, in words (the
// extra fields, carried and never read, are left to --fields and --json).
std::string Rules(const package::CFileInfo& i) {
  std::string rules;
  auto add = [&](const std::string& rule) { rules += (rules.empty() ? "" : " ") + rule; };
  if (i.kind != 0) add("kind=" + std::to_string(i.kind));
  if (i.shared != 0) add("shared");
  if (i.checkVersion != 0) add("keep-newer");
  if (i.overwriteMode == package::CFileInfo::kNeverOverwrite) {
    add("never-overwrite");
  } else if (i.overwriteMode != 3) {
    add("overwriteMode=" + std::to_string(i.overwriteMode));
  }
  return rules;
}

}  // namespace

std::vector<std::string> MemberTable(const std::vector<ListedMember>& members, std::size_t width) {
  struct Column {
    const char* title;
    std::size_t most;  // widest it may grow
    bool right;
  };
  const Column columns[] = {{"SECTION", 16, false}, {"NAME", 26, false}, {"VERSION", 15, false},
                            {"SIZE", 10, true},     {"STORED", 10, true}, {"FORM", 5, false},
                            {"RULES", 0, false}};
  constexpr std::size_t kCount = std::size(columns);
  std::vector<std::vector<std::string>> rows;
  for (const auto& m : members) {
    rows.push_back({Utf8(m.info.section), Utf8(m.info.fileName), Utf8(m.info.version), std::to_string(m.info.size),
                    std::to_string(m.stored), m.form, Rules(m.info)});
  }
  std::size_t widths[kCount];
  std::size_t used = 0;
  for (std::size_t c = 0; c + 1 < kCount; ++c) {
    widths[c] = Width(columns[c].title);
    for (const auto& row : rows) widths[c] = std::max(widths[c], Width(row[c]));
    widths[c] = std::min(widths[c], std::max(columns[c].most, Width(columns[c].title)));
    used += widths[c] + 2;
  }
  // The rules take what is left of the line.
  widths[kCount - 1] = width > used ? width - used : 0;

  auto line = [&](const std::vector<std::string>& cells) {
    std::string text;
    for (std::size_t c = 0; c < kCount; ++c) {
      if (c + 1 == kCount) {
        text += Fit(cells[c], widths[c]);
      } else {
        text += Pad(cells[c], widths[c], columns[c].right) + "  ";
      }
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  };
  std::vector<std::string> titles;
  for (const auto& column : columns) titles.push_back(column.title);
  std::vector<std::string> out = {line(titles)};
  for (const auto& row : rows) out.push_back(line(row));
  return out;
}

std::string MemberJson(const std::vector<ListedMember>& members) {
  using zentris::json::String;
  std::string out = "{\"members\": [";
  for (std::size_t n = 0; n < members.size(); ++n) {
    const package::CFileInfo& i = members[n].info;
    out += n ? ",\n  " : "\n  ";
    out += "{\"section\": " + String(Utf8(i.section)) + ", \"fileName\": " + String(Utf8(i.fileName)) +
           ", \"version\": " + String(Utf8(i.version)) + ", \"kind\": " + std::to_string(i.kind) +
           ", \"size\": " + std::to_string(i.size) + ", \"checkVersion\": " + std::to_string(i.checkVersion) +
           ", \"overwriteMode\": " + std::to_string(i.overwriteMode) + ", \"shared\": " + std::to_string(i.shared) +
           ", \"stored\": " + std::to_string(members[n].stored) + ", \"form\": " + String(members[n].form) +
           ", \"extra1\": " + String(Utf8(i.extra1)) + ", \"extra2\": " + String(Utf8(i.extra2)) +
           ", \"extra3\": " + String(Utf8(i.extra3)) + ", \"extra4\": " + String(Utf8(i.extra4)) +
           ", \"extraValue\": " + std::to_string(i.extraValue) + "}";
  }
  return out + (members.empty() ? "]}\n" : "\n]}\n");
}

}  // namespace pack
