// The manifest that zentris-pack builds a package from: one member per line,
// "SECTION SOURCE NAME [FIELD=VALUE ...]" (see docs/package-manifest.md).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/package/file_info.h"

namespace pack {

struct ManifestEntry {
  int line = 0;
  std::string source;  // host path; empty for a member without data ("-")
  bool compress = true;
  bool versionGiven = false;  // else read from the source's version resource
  bool sizeGiven = false;     // else the source's size
  package::CFileInfo info;
};

// Parses the manifest text. Relative sources are taken from `baseDirectory`.
// On failure gives "LINE: reason" in `error`.
std::optional<std::vector<ManifestEntry>> ParseManifest(const std::string& text,
                                                        const std::string& baseDirectory,
                                                        std::string& error);

// The manifest format, for --help.
extern const char kManifestHelp[];

}  // namespace pack
