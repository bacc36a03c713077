// What a setup library reads and installs, as one table that the library's
// own code and the tools share: the word in Options that selects it, the
// parameters each entry point reads (meaning and default) and the package
// sections each entry point copies or removes. The tools print it (help,
// `zentris-setup params`) and check against it (Options, manifests).
#pragma once

#include <span>
#include <string_view>

namespace setup {

// Which entry points: a bit mask.
enum EntryPoints : unsigned {
  kByInstall = 1,
  kByUpgrade = 2,
  kByRemove = 4,
  kByAll = kByInstall | kByUpgrade | kByRemove,
};

struct ParameterInfo {
  std::u16string_view name;  // as the library looks it up (case-sensitive)
  unsigned readBy;           // EntryPoints
  std::string_view meaning;
  std::string_view whenEmpty;  // what the library does without a value
};

struct SectionInfo {
  std::u16string_view name;  // as a package manifest names it
  unsigned copiedBy;         // EntryPoints that copy its members
  bool removed;              // a removal deletes its installed files
  std::string_view destination;
};

struct ConnectorCatalog {
  std::string_view library;           // "quillex_setup"
  std::string_view connector;         // what it sets up, in words
  std::u16string_view componentWord;  // selects the library when Options holds it
  std::span<const ParameterInfo> parameters;
  std::span<const SectionInfo> sections;
};

}  // namespace setup
