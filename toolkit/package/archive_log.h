// ArchiveLog: the per-component list of installed files, "%s.arclog" in the
// folder "KELDRIM" under the machine's common files folder. Copy runs append
// one line per installed file ("SECTION FLAGS \"PATH\""); a removal replays
// the lines of a section, deleting the files and lowering the counts of the
// shared ones, and rewrites the log without them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/package/text_file.h"

namespace package {

class ArchiveLog {
 public:
  // Names the log; opens nothing.
  explicit ArchiveLog(std::u16string_view component);
  ArchiveLog(const ArchiveLog&) = delete;
  ArchiveLog& operator=(const ArchiveLog&) = delete;

  // Each returns 1 for success and 0 after a file error, which it logs.
  int Open();
  // Bit 0 of `shared` marks a shared DLL ("S").
  int Append(std::u16string_view section, std::u16string_view filePath, int shared);
  // Puts the lines appended so far on the disk (nothing to do before the
  // first Append).
  int Flush();
  // Without a section every well-formed line is handled.
  int Replay(std::optional<std::u16string_view> section);

  const std::u16string& Path() const { return path; }

 private:
  void ReportFileError(int cause) const;

  std::u16string path;
  std::unique_ptr<TextFile> file;  // open from the first Append until destruction
};

// The paths of the shared lines ("S") a log holds past its first `offset`
// bytes, in order; none when it cannot be read.
std::vector<std::u16string> SharedFilesLoggedAfter(std::u16string_view logPath, std::uint64_t offset);

}  // namespace package
