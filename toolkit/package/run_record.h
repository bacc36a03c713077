// RunRecord: what a setup run has changed on the machine that nothing else
// would undo if the run were killed: the temporary files it creates, and the
// SharedDLLs counts it raises before the archive log holds them. The record
// is a file of the machine's Windows folder (kRunRecordName); the run that
// finds one left behind removes those files and lowers those counts before
// it starts, and logs each.
//
// Each entry is written before the change it describes, and flushed before
// that change can reach the disk, so that neither a killed run nor a crash
// of the whole system leaves a change that the record does not name (a
// release is not flushed: lost, it names a file that is gone). The run's end
// deletes the record.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "toolkit/package/package_file.h"

namespace package {

inline constexpr char16_t kRunRecordName[] = u"ZentrisSetup.run";

class RunRecord {
 public:
  // Finishes the record an earlier run left, then begins this run's (the
  // file itself is made by the first entry). One per setup run, made while
  // the run holds the machine's setup mutex.
  RunRecord();
  // The run is over: its record is deleted.
  ~RunRecord();
  RunRecord(const RunRecord&) = delete;
  RunRecord& operator=(const RunRecord&) = delete;

  // The record of the run in progress, or none outside a run (then nothing
  // is recorded).
  static RunRecord* Current();

  // Before the files are created: the next run deletes them unless they are
  // released first.
  void AddTemporaryFiles(std::span<const std::u16string> paths);
  // After they are deleted, or moved to their place as installed files.
  void ReleaseTemporaryFiles(std::span<const std::u16string> paths);
  // The archive log that holds the counts raised from now on: a count is held
  // once a shared line of its path follows what the log holds now.
  void AddArchiveLog(std::u16string_view logPath);
  // Before the count of `path` goes from `before` (none: no value) to `after`.
  void AddRaisedCount(std::u16string_view path, std::optional<std::uint32_t> before, std::uint32_t after);

  static std::u16string Path();

 private:
  enum class Flush { kNo, kYes };
  void Write(const std::u16string& lines, Flush flush);

  OwnedFile file_;  // open from the first entry
  bool failed_ = false;
};

// The same, for the run in progress; nothing outside a run.
void RecordTemporaryFile(const std::u16string& path);
void ReleaseTemporaryFile(const std::u16string& path);

}  // namespace package
