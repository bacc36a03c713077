// What a setup library reads and installs, as one table that the library's
// own code and the tools share: the word in Options that selects it, the
// parameters each entry point reads (meaning and default; the entry frame's
// the same for both libraries) and the package sections each entry point
// copies or removes. The tools print it (help, `zentris-setup params`) and
// check against it (Options, manifests).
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

// The parameters the entry frame reads for either library
// (toolkit/setup/entry_frame.cpp), which come ahead of a library's own. The
// meaning of Options ends with the library's component word.
inline constexpr ParameterInfo kFrameParameters[] = {
    {u"Options", kByAll, "the components to set up: this library acts only when it holds",
     "nothing is done (status 0)"},
    {u"LogPath", kByAll, "the setup log, appended to", "the run keeps no log"},
    {u"TransferDir", kByInstall | kByUpgrade, "the directory that holds the package",
     "ArchiveFile is taken as it stands"},
    {u"ArchiveFile", kByInstall | kByUpgrade, "the package archive, under TransferDir",
     "none: copying the files fails (-9)"},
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
  std::span<const ParameterInfo> parameters;  // its own, after kFrameParameters
  std::span<const SectionInfo> sections;
};

}  // namespace setup
