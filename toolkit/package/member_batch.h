// MemberBatch: members of a copy run written into their temporary files and
// waiting to be put in place together, so that their data reaches the disk
// in one flush instead of one per member.
//
// Commit keeps the order a copy of one member at a time has: every staged
// file's data is flushed (through its drive's volume, else file by file),
// then the files are moved into place in the order they were staged, the
// last one into each directory written through (MOVEFILE_WRITE_THROUGH), so
// that the directory is on the disk too; each member's messages, counts and
// records follow its move, in the members' order, also for members that
// were kept or failed without a file of their own. A kill at any moment
// leaves each installed file old or new; temporary files not yet moved are
// named by the run's record.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "toolkit/package/temporary_file.h"

namespace package {

class MemberBatch {
 public:
  // How many staged files wait at most: each holds an open handle.
  static constexpr std::size_t kMaxStaged = 200;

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
  // A member written into `file` (still open), to be moved to `target`.
  void AddStaged(TemporaryFile file, std::u16string target, FinishStaged finish);

  // Whether a staged file waits to be moved to this target: a member that
  // looks at the target must wait for the commit.
  bool Holds(std::u16string_view target) const;
  bool Full() const { return staged_ >= kMaxStaged; }

  // Flushes, moves and finishes every waiting member, in order.
  void Commit();

 private:
  struct Entry {
    TemporaryFile file;  // not created for a member without a file
    std::u16string target;
    FinishStaged finishStaged;
    Finish finish;
  };

  std::vector<Entry> entries_;
  std::unordered_set<std::u16string> targets_;  // of the staged files, upper-cased
  std::size_t staged_ = 0;
};

}  // namespace package
