// The run's settings: name=value lines from the host, in an ordered list with
// unique, case-sensitive names.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace setup {

struct ParamEntry {
  std::u16string name;
  std::u16string value;
};

class ParamList {
 public:
  // Adds the name=value lines of the text (lines end at a line feed; a line
  // without "=" is skipped; nothing is trimmed).
  void Parse(std::u16string_view text);

  // Replaces the value in place when the name is there, else appends.
  void Set(std::u16string_view name, std::u16string_view value);

  // The value of the entry with exactly this name, or nothing.
  std::optional<std::u16string_view> Lookup(std::u16string_view name) const;
  // The value, or empty text when the name is missing.
  std::u16string Value(std::u16string_view name) const;

  std::size_t Count() const { return entries_.size(); }
  const std::vector<ParamEntry>& Entries() const { return entries_; }

  // ArchiveFile becomes TransferDir joined with ArchiveFile.
  void ResolvePackagePath();

 private:
  std::vector<ParamEntry> entries_;
  // Where each name stands in entries_: a text of many lines parses in
  // linear time, not in time that grows with the square of its lines.
  std::unordered_map<std::u16string, std::size_t> positions_;
};

}  // namespace setup
