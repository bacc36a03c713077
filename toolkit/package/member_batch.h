// MemberBatch: members of a copy run written into their temporary files and
// waiting to be put in place together, so that their data reaches the disk
// in one flush instead of one per member.
//
// A staged file is closed once its data is written: it waits by its name
// alone, so that a batch holds no handle per member and can be large enough
// that an install pays a few volume flushes. Its name stays in the run's
// record until its move is on the disk.
//
// Commit keeps the order a copy of one member at a time has: every staged
// file's data is flushed (through its drive's volume, else file by file,
// each opened again by its name),
// then the files are moved into place in the order they were staged; each
// member's messages, counts and records follow its move, in the members'
// order, also for members that were kept or failed without a file of their
// own. The directories moved into reach the disk before the last commit
// returns: a commit followed by more leaves its moves to the next volume
// flush (the next commit's, which is needed for its data anyway, or the last
// commit's), and writes through (MOVEFILE_WRITE_THROUGH) the last move into
// each directory only where the volume cannot be flushed. A kill at any
// moment leaves each installed file old or new; temporary files not yet moved,
// or moved but not yet on the disk, are named by the run's record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "toolkit/package/temporary_file.h"

namespace package {

class MemberBatch {
 public:
  // How many staged files wait at most, and how many bytes: the bytes bound
  // the room the new copies take beside the files they replace before the
  // moves free it, and the data one flush writes.
  static constexpr std::size_t kMaxStaged = 2000;
  static constexpr std::uint64_t kMaxStagedBytes = 64 * 1024 * 1024;

  // What became of a staged file at the commit.
  enum class Placed { kMoved, kNotFlushed, kNotMoved };
  using FinishStaged = std::function<void(Placed placed)>;
  using Finish = std::function<void()>;

  MemberBatch() = default;
  // Members still waiting are dropped: their temporary files are deleted.
  ~MemberBatch() = default;
  MemberBatch(const MemberBatch&) = delete;
  MemberBatch& operator=(const MemberBatch&) = delete;

  // A member whose outcome is known: `finish` runs at its turn.
  void Add(Finish finish);
  // A member whose `size` bytes are written into `file`, to be moved to
  // `target`; the file is closed here.
  void AddStaged(TemporaryFile file, std::uint64_t size, std::u16string target, FinishStaged finish);

  // Whether a staged file waits to be moved to this target: a member that
  // looks at the target must wait for the commit.
  bool Holds(std::u16string_view target) const;
  bool Full() const { return staged_ >= kMaxStaged || stagedBytes_ >= kMaxStagedBytes; }

  // Whether more commits follow: their volume flush can take this one's
  // moves along.
  enum class Then { kMoreToCome, kDone };
  // Flushes, moves and finishes every waiting member, in order. With kDone,
  // every move of this batch so far is on the disk when it returns; false
  // when that flush failed (the members moved stay moved).
  bool Commit(Then then = Then::kDone);

 private:
  struct Entry {
    TemporaryFile file;  // closed; not created for a member without a file
    std::u16string target;
    FinishStaged finishStaged;
    Finish finish;
  };

  // Flushes the volumes whose moves have not reached the disk; the run's
  // record then lets their temporary names go. False when one failed.
  bool FlushPendingMoves();
  // The moves of one drive since its last volume flush are on the disk now.
  void PendingMovesFlushed(char16_t drive);

  std::vector<Entry> entries_;
  std::unordered_set<std::u16string> targets_;  // of the staged files, upper-cased
  std::size_t staged_ = 0;
  std::uint64_t stagedBytes_ = 0;
  // By drive: the temporary names moved away whose moves may not be on the
  // disk yet. The record keeps them until they are: a power cut could bring
  // a temporary file back.
  std::map<char16_t, std::vector<std::u16string>> pendingMoves_;
};

}  // namespace package
