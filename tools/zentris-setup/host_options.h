// The setup host's command line:
//   zentris-setup [--machine DIR] [--no-callback] [--context N] [--verbose] [--preview [--summary|--json]]
//                 install|upgrade|remove LIBRARY [--params FILE|-] [NAME=VALUE ...]
//   zentris-setup params LIBRARY [--json]
//   zentris-setup verify LIBRARY [--params FILE|-] [NAME=VALUE ...] [--json]
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zentris {

struct HostOptions {
  bool withCallback = true;
  std::int32_t context = 1;
  bool verbose = false;               // show this run's lines of the setup log
  bool quiet = false;                 // no progress lines
  bool preview = false;               // run on a throwaway copy, show what would change
  bool previewSummary = false;        // --summary: the counts of the changes alone
  bool previewJson = false;           // --json: the changes as one JSON document
  bool showParameters = false;        // params LIBRARY: print its table, run nothing
  bool verify = false;                // verify LIBRARY: check an install, run nothing
  bool json = false;                  // params --json, verify --json
  std::string entryPoint;             // "Install", "Upgrade" or "Remove"
  unsigned entryMask = 0;             // its setup::EntryPoints bit
  std::string library;                // a path or a bare name
  std::vector<std::string> parameterFiles;  // in order; "-" is standard input
  std::vector<std::string> assignments;     // NAME=VALUE, after the files' text
};

// Parses the arguments after the program name (--machine selects the
// machine). Nothing when the host is to run; else the exit status: 0 after
// --help or --version, 2 after a usage error (told in one line).
std::optional<int> ParseHostOptions(const std::vector<std::string>& args, HostOptions& options);

}  // namespace zentris
