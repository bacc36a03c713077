#include "toolkit/package/member_batch.h"

#include <map>
#include <optional>
#include <set>

#include "platform/files.h"
#include "platform/text.h"
#include "toolkit/package/run_record.h"
#include "toolkit/setup/message_sink.h"

namespace package {
namespace {

// The drive letter of a path "X:\...", if it has one.
std::optional<char16_t> DriveOf(std::u16string_view path) {
  if (path.size() < 2 || path[1] != u':') return std::nullopt;
  const char16_t letter = path[0];
  if (letter >= u'a' && letter <= u'z') return static_cast<char16_t>(letter - u'a' + u'A');
  if (letter < 0x80) return letter;
  return platform::UpperCase(path.substr(0, 1))[0];
}

// The directory part of a path, upper-cased, to compare directories by.
std::u16string DirectoryKey(std::u16string_view path) {
  std::size_t separator = path.find_last_of(u"\\/");
  return platform::UpperCase(path.substr(0, separator == std::u16string_view::npos ? 0 : separator));
}

// FlushFileBuffers of a drive's volume: every open file of it at once. False
// where the volume cannot be opened (Win32 asks for an administrator).
bool FlushVolume(char16_t drive) {
  std::u16string volume = u"\\\\.\\";
  volume += drive;
  volume += u':';
  OwnedFile file(volume, platform::kGenericWrite, platform::kFileShareRead | platform::kFileShareWrite,
                 platform::kOpenExisting);
  return file.IsOpen() && platform::FlushFileBuffers(file.Get());
}

// FlushFileBuffers of one staged file, opened again for it. Shared with
// nobody, as it was made: a file another program holds open is not flushed.
bool FlushByName(const std::u16string& path) {
  OwnedFile file(path, platform::kGenericWrite, 0, platform::kOpenExisting);
  return file.IsOpen() && platform::FlushFileBuffers(file.Get());
}

}  // namespace

void MemberBatch::Add(Finish finish) { entries_.push_back({TemporaryFile(), {}, {}, std::move(finish)}); }

void MemberBatch::AddStaged(TemporaryFile file, std::uint64_t size, std::u16string target, FinishStaged finish) {
  file.Close();
  targets_.insert(platform::UpperCase(target));
  entries_.push_back({std::move(file), std::move(target), std::move(finish), {}});
  ++staged_;
  stagedBytes_ += size;
}

bool MemberBatch::Holds(std::u16string_view target) const { return targets_.count(platform::UpperCase(target)) != 0; }

bool MemberBatch::Commit(Then then) {
  std::vector<Entry> entries = std::move(entries_);
  entries_.clear();
  targets_.clear();
  staged_ = 0;
  stagedBytes_ = 0;

  // Every staged file's data on the disk before any of them is moved. A
  // volume flush takes the moves of earlier commits along.
  std::vector<bool> flushed(entries.size(), false);
  std::set<char16_t> volumesFlushed;
  std::set<char16_t> volumesRefused;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Entry& entry = entries[i];
    if (!entry.file.IsCreated()) continue;
    auto drive = DriveOf(entry.target);
    if (drive && !volumesFlushed.count(*drive) && !volumesRefused.count(*drive)) {
      if (FlushVolume(*drive)) {
        volumesFlushed.insert(*drive);
        PendingMovesFlushed(*drive);
      } else {
        volumesRefused.insert(*drive);
      }
    }
    flushed[i] = (drive && volumesFlushed.count(*drive)) || FlushByName(entry.file.Path());
  }

  // Where the volume could not be flushed, the last move into each directory
  // is written through: it puts that directory, with the moves before it, on
  // the disk. Elsewhere a volume flush does, later, and no directory is
  // looked at.
  auto byVolume = [&](const Entry& entry) {
    const auto drive = DriveOf(entry.target);
    return drive && volumesFlushed.count(*drive);
  };
  std::map<std::u16string, std::size_t> lastInto;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (flushed[i] && !byVolume(entries[i])) lastInto[DirectoryKey(entries[i].target)] = i;

  std::vector<MemberBatch::Placed> placed(entries.size(), Placed::kNotFlushed);
  std::vector<std::u16string> moved;  // and on the disk
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Entry& entry = entries[i];
    if (!entry.file.IsCreated() || !flushed[i]) continue;
    const auto drive = DriveOf(entry.target);
    const bool flushedByVolume = byVolume(entry);
    const bool last = !flushedByVolume && lastInto[DirectoryKey(entry.target)] == i;
    std::uint32_t flags = platform::kMoveFileReplaceExisting;
    if (last) flags |= platform::kMoveFileWriteThrough;
    if (platform::MoveFileEx(entry.file.Path(), entry.target, flags)) {
      placed[i] = Placed::kMoved;
      (flushedByVolume ? pendingMoves_[*drive] : moved).push_back(entry.file.Path());
      entry.file.Disown();
    } else {
      placed[i] = Placed::kNotMoved;
      // The moves before it into that directory still reach the disk.
      if (last && drive) FlushVolume(*drive);
    }
  }
  if (RunRecord* record = RunRecord::Current(); record && !moved.empty()) record->ReleaseTemporaryFiles(moved);
  const bool onDisk = then == Then::kMoreToCome || FlushPendingMoves();

  for (std::size_t i = 0; i < entries.size(); ++i) {
    Entry& entry = entries[i];
    if (entry.finishStaged) {
      entry.finishStaged(placed[i]);
    } else if (entry.finish) {
      entry.finish();
    }
  }
  return onDisk;
}

bool MemberBatch::FlushPendingMoves() {
  bool flushed = true;
  while (!pendingMoves_.empty()) {
    const char16_t drive = pendingMoves_.begin()->first;
    if (FlushVolume(drive)) {
      PendingMovesFlushed(drive);
    } else {
      flushed = false;
      setup::Report(setup::kLevelDetail, u"Unable to flush drive %s - %d", std::u16string(1, drive) + u":",
                    static_cast<std::int32_t>(platform::GetLastError()));
      pendingMoves_.erase(drive);  // the record keeps their names
    }
  }
  return flushed;
}

void MemberBatch::PendingMovesFlushed(char16_t drive) {
  auto pending = pendingMoves_.find(drive);
  if (pending == pendingMoves_.end()) return;
  if (RunRecord* record = RunRecord::Current()) record->ReleaseTemporaryFiles(pending->second);
  pendingMoves_.erase(pending);
}

}  // namespace package
