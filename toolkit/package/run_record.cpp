#include "toolkit/package/run_record.h"

#include <charconv>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"
#include "toolkit/package/archive_log.h"
#include "toolkit/package/package_errors.h"
#include "toolkit/package/shared_dlls.h"
#include "toolkit/setup/message_sink.h"

namespace package {
namespace {
// The record is UTF-8 text, one entry a line, its fields apart by tabs (which
// no path holds):
//   start TIME | temp PATH | released PATH | log PATH SIZE | count PATH BEFORE|- AFTER
// where TIME, the first line, is the record's last-write time as it was made
// (a FILETIME): a file older than that is not the run's.
constexpr std::string_view kStart = "start";
constexpr std::string_view kTemporary = "temp";
constexpr std::string_view kReleased = "released";
constexpr std::string_view kLog = "log";
constexpr std::string_view kCount = "count";
constexpr std::string_view kNoValue = "-";

// The record of the run in progress: one run at a time holds the setup mutex.
RunRecord* current = nullptr;

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

template <typename Number>
std::optional<Number> ParseNumber(std::string_view text) {
  Number value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::u16string Line(std::initializer_list<std::u16string_view> fields) {
  std::u16string line;
  for (auto field : fields) line.append(line.empty() ? u"" : u"\t").append(field);
  return line + u"\n";
}

std::u16string Wide(std::string_view text) { return platform::Utf8ToWide(text); }
std::u16string Decimal(std::uint64_t value) { return Wide(std::to_string(value)); }

constexpr std::size_t kNoLog = SIZE_MAX;

// What a record left by an earlier run holds.
struct Leftovers {
  struct Count {
    std::u16string path;
    std::optional<std::uint32_t> before;
    std::uint32_t after;
    std::size_t log;  // the last of logs before it, or kNoLog
  };
  struct Log {
    std::u16string path;
    std::uint64_t size;
  };
  std::optional<std::uint64_t> started;        // none in a record of an older setup
  std::vector<std::u16string> temporaryFiles;  // in order, those released left out
  std::vector<Log> logs;
  std::vector<Count> counts;
};

// Complete lines only: a line the kill cut off describes nothing that was
// done, since each entry comes before its change. Unknown lines are skipped.
Leftovers Parse(std::string_view bytes) {
  Leftovers found;
  // A record may name thousands of files: a release finds its entry by name,
  // not by a search of all entries before it.
  std::vector<std::optional<std::u16string>> temporary;                     // released ones emptied
  std::unordered_map<std::u16string, std::vector<std::size_t>> unreleased;  // entries of a name, latest last
  for (std::size_t end; (end = bytes.find('\n')) != std::string_view::npos; bytes.remove_prefix(end + 1)) {
    const auto fields = Fields(bytes.substr(0, end));
    const std::string_view kind = fields[0];
    if (fields.size() == 2 && kind == kStart) {
      found.started = ParseNumber<std::uint64_t>(fields[1]);
    } else if (fields.size() == 2 && kind == kTemporary) {
      unreleased[Wide(fields[1])].push_back(temporary.size());
      temporary.push_back(Wide(fields[1]));
    } else if (fields.size() == 2 && kind == kReleased) {
      // One release answers one entry, the latest of its name: a name tried
      // twice (taken the second time) still names the file of the first.
      auto entries = unreleased.find(Wide(fields[1]));
      if (entries != unreleased.end() && !entries->second.empty()) {
        temporary[entries->second.back()].reset();
        entries->second.pop_back();
      }
    } else if (fields.size() == 3 && kind == kLog) {
      if (auto size = ParseNumber<std::uint64_t>(fields[2])) found.logs.push_back({Wide(fields[1]), *size});
    } else if (fields.size() == 4 && kind == kCount) {
      auto after = ParseNumber<std::uint32_t>(fields[3]);
      auto before = ParseNumber<std::uint32_t>(fields[2]);
      if (after && (before || fields[2] == kNoValue))
        found.counts.push_back({Wide(fields[1]), before, *after, found.logs.empty() ? kNoLog : found.logs.size() - 1});
    }
  }
  for (auto& path : temporary)
    if (path) found.temporaryFiles.push_back(std::move(*path));
  return found;
}

// The counts whose archive log line was not written: a shared line of the
// path past the log's size at the start of the copy holds one raise of it.
std::vector<const Leftovers::Count*> CountsNotHeld(const Leftovers& found) {
  std::vector<std::map<std::u16string, int>> held(found.logs.size());
  for (std::size_t i = 0; i < found.logs.size(); ++i)
    for (const auto& path : SharedFilesLoggedAfter(found.logs[i].path, found.logs[i].size)) ++held[i][path];
  std::vector<const Leftovers::Count*> notHeld;
  for (const auto& count : found.counts) {
    if (count.log < held.size()) {
      auto line = held[count.log].find(count.path);
      if (line != held[count.log].end() && line->second > 0) {
        --line->second;
        continue;
      }
    }
    notHeld.push_back(&count);
  }
  return notHeld;
}

// When the file at `path` was last written; none when there is no file.
std::optional<std::uint64_t> LastWriteTimeOf(const std::u16string& path) {
  platform::FindData found;
  platform::Handle find = platform::FindFirstFile(path, &found);
  if (find == platform::kInvalidHandleValue) return std::nullopt;
  platform::FindClose(find);
  if (found.fileAttributes & platform::kFileAttributeDirectory) return std::nullopt;
  return found.lastWriteTime;
}

void Undo(const Leftovers& found) {
  // Latest first, so that two raises of one count step back in turn.
  auto notHeld = CountsNotHeld(found);
  for (auto count = notHeld.rbegin(); count != notHeld.rend(); ++count) {
    const std::u16string& path = (*count)->path;
    const std::optional<std::uint32_t> before = (*count)->before;
    const CountUndo undo = UndoRaisedCount(path, before, (*count)->after);
    if (undo == CountUndo::kNotRaised) continue;  // the kill came before the raise
    if (undo == CountUndo::kChanged) {
      setup::Report(setup::kLevelDetail, u"Kept the SharedDLLs count of %s: it changed after the unfinished run", path);
    } else if (before) {
      setup::Report(setup::kLevelDetail, u"Lowered the SharedDLLs count of %s to %ld, as before the unfinished run",
                    path, static_cast<std::int32_t>(*before));
    } else {
      setup::Report(setup::kLevelDetail, u"Removed the SharedDLLs count of %s, made by the unfinished run", path);
    }
  }
  for (const auto& path : found.temporaryFiles) {
    const std::optional<std::uint64_t> written = LastWriteTimeOf(path);
    if (!written) continue;
    // A name recorded ahead that the run never came to may be another's
    // file, there before the run.
    if (found.started && *written < *found.started) {
      setup::Report(setup::kLevelDetail, u"Kept %s, which is older than the unfinished run", path);
      continue;
    }
    if (platform::DeleteFile(path)) {
      setup::Report(setup::kLevelDetail, u"Removed %s, a temporary file of the unfinished run", path);
    } else {
      setup::Report(setup::kLevelDetail, u"Unable to remove %s, a temporary file of the unfinished run - %d", path,
                    static_cast<std::int32_t>(platform::GetLastError()));
    }
  }
}

// FlushFileBuffers of the volume that holds `path` (C:\...): the names made
// on it are on the disk.
void FlushVolumeOf(const std::u16string& path) {
  if (path.size() < 2 || path[1] != u':') return;
  OwnedFile volume(std::u16string(u"\\\\.\\") + path.substr(0, 2), platform::kGenericWrite,
                   platform::kFileShareRead | platform::kFileShareWrite, platform::kOpenExisting);
  if (volume.IsOpen()) platform::FlushFileBuffers(volume.Get());
}

// Finishes the record of a run that ended without deleting it.
void FinishEarlierRun(const std::u16string& recordPath) {
  if (platform::GetFileAttributes(recordPath) == platform::kInvalidFileAttributes) return;
  setup::Report(setup::kLevelDetail, u"Finishing an unfinished setup run from its record %s", recordPath);
  try {
    Undo(Parse(ReadFileFrom(recordPath, 0)));
  } catch (const FileException& error) {
    setup::Report(setup::kLevelDetail, u"Unable to read %s - %d", recordPath, static_cast<std::int32_t>(error.status));
  }
  platform::DeleteFile(recordPath);
}

// One line "KIND\tPATH" for each path, in one string: a batch names
// thousands of files at once.
std::u16string PathLines(std::string_view kind, std::span<const std::u16string> paths) {
  const std::u16string wideKind = Wide(kind);
  std::size_t size = 0;
  for (const auto& path : paths) size += wideKind.size() + path.size() + 2;
  std::u16string lines;
  lines.reserve(size);
  for (const auto& path : paths) lines.append(wideKind).append(u"\t").append(path).append(u"\n");
  return lines;
}

}  // namespace

std::u16string RunRecord::Path() {
  std::u16string folder = platform::GetWindowsDirectory();
  if (folder.empty() || folder.back() != u'\\') folder += u'\\';
  return folder + kRunRecordName;
}

RunRecord::RunRecord() {
  FinishEarlierRun(Path());
  current = this;
}

RunRecord::~RunRecord() {
  current = nullptr;
  if (!file_.IsOpen()) return;
  file_.Close();
  platform::DeleteFile(Path());
}

RunRecord* RunRecord::Current() { return current; }

void RunRecord::Write(const std::u16string& lines, Flush flush) {
  if (failed_) return;
  const bool made = !file_.IsOpen();
  if (made) {
    file_ = OwnedFile(Path(), platform::kGenericWrite, platform::kFileShareRead, platform::kCreateAlways);
    if (!file_.IsOpen()) {
      // The run goes on as runs did before the record: only a kill would
      // leave something behind.
      failed_ = true;
      setup::Report(setup::kLevelDetail, u"Unable to create %s - %d", Path(),
                    static_cast<std::int32_t>(platform::GetLastError()));
      return;
    }
  }
  std::string bytes = platform::WideToUtf8(lines);
  if (made) {
    if (const auto started = LastWriteTimeOf(Path()))
      bytes.insert(0, std::string(kStart) + "\t" + std::to_string(*started) + "\n");
  }
  try {
    file_.WriteAll(bytes.data(), bytes.size());
  } catch (const FileException& error) {
    failed_ = true;
    setup::Report(setup::kLevelDetail, u"Unable to write %s - %d", Path(), static_cast<std::int32_t>(error.status));
    return;
  }
  if (flush == Flush::kNo) return;
  // The entry stays written when the flush fails: it still outlives a kill.
  if (!platform::FlushFileBuffers(file_.Get())) {
    setup::Report(setup::kLevelDetail, u"Unable to flush %s - %d", Path(),
                  static_cast<std::int32_t>(platform::GetLastError()));
  }
  // The new record's name, once: where the volume cannot be opened (Win32
  // without the right to), the file's own flush holds its name as NTFS does.
  if (made) FlushVolumeOf(Path());
}

void RunRecord::AddTemporaryFiles(std::span<const std::u16string> paths) {
  Write(PathLines(kTemporary, paths), Flush::kYes);
}

void RunRecord::ReleaseTemporaryFiles(std::span<const std::u16string> paths) {
  const std::u16string lines = PathLines(kReleased, paths);
  // A release lost in a crash names a file that is gone or installed under
  // its own name: the next run finds nothing to remove.
  Write(lines, Flush::kNo);
}

void RunRecord::AddArchiveLog(std::u16string_view logPath) {
  Write(Line({Wide(kLog), logPath, Decimal(FileSizeOf(logPath))}), Flush::kYes);
}

void RunRecord::AddRaisedCount(std::u16string_view path, std::optional<std::uint32_t> before, std::uint32_t after) {
  Write(Line({Wide(kCount), path, before ? Decimal(*before) : Wide(kNoValue), Decimal(after)}), Flush::kYes);
}

void RecordTemporaryFile(const std::u16string& path) {
  if (RunRecord* record = RunRecord::Current()) record->AddTemporaryFiles({&path, 1});
}

void ReleaseTemporaryFile(const std::u16string& path) {
  if (RunRecord* record = RunRecord::Current()) record->ReleaseTemporaryFiles({&path, 1});
}

}  // namespace package
