#include "platform/files.h"
#include "platform/lz.h"
#include "platform/szdd.h"
#include "platform/unique_handle.h"
#include "toolkit/package/file_checks.h"
#include "toolkit/package/member_batch.h"
#include "toolkit/package/package_file.h"
#include "toolkit/package/package_messages.h"
#include "toolkit/package/shared_dlls.h"
#include "toolkit/package/stored_reader.h"
#include "toolkit/package/temporary_file.h"
#include "toolkit/package/zip_file.h"
#include "toolkit/setup/message_sink.h"

namespace package {
namespace {
constexpr std::size_t kMaxPathLength = 259;  // characters, without the terminator

// What refused an installed file to the copy's open for writing: it was
// read-only, a directory, or hidden or system (which a plain replacement
// may not overwrite).
bool RefusesReplacement(std::uint32_t attributes) {
  constexpr std::uint32_t kRefused = platform::kFileAttributeReadonly | platform::kFileAttributeDirectory |
                                     platform::kFileAttributeHidden | platform::kFileAttributeSystem;
  return attributes != platform::kInvalidFileAttributes && (attributes & kRefused);
}

// LZ expansion copies a file that is not compressed unchanged.
bool IsUncompressed(const StoredReader& stored) {
  std::uint8_t start[platform::szdd::kHeaderSize];
  const std::size_t have = stored.Peek(start, sizeof start);
  platform::szdd::Header header;
  return platform::szdd::ParseHeader(std::span<const std::uint8_t>(start, have), header) ==
         platform::szdd::HeaderKind::kNotSzdd;
}

// What the copy says when the LZ pass, or the replacement of the installed
// file, could not open what it needed.
void ReportOpenFailure(std::u16string_view temporaryPath) {
  ReportDetail(u"Copy file failure (LZ32.DLL) - ", temporaryPath);
}
}  // namespace

int CZIPFile::WriteData(std::u16string_view path) {
  OwnedFile file(path, platform::kGenericRead | platform::kGenericWrite, 0,
                 platform::kCreateAlways);
  if (!file.IsOpen()) return 0;
  StoredReader(*this).CopyTo(file);
  return 1;
}

std::int32_t CZIPFile::ExpandInto(std::u16string_view directory, std::u16string_view target, TemporaryFile& expanded,
                                  std::u16string& openFailure) {
  // Where the platform expands in this process, the stored bytes go from
  // the package (or memory) into the one temporary file as they are read.
  if (platform::LzExpandsInProcess()) {
    // LZ32 opens its files by name, so a name it cannot hold fails the
    // expansion here as it does there.
    if (expanded.Path().size() > platform::kLzMaxPathLength) {
      openFailure = expanded.Path();
      return platform::kLzErrorUnknownAlg;
    }
    StoredReader stored(*this);
    std::int32_t result = platform::LZCopyFromStream(stored, expanded.File().Get());
    stored.RaiseReadError();
    if (result == platform::kLzErrorUnknownAlg) openFailure = expanded.Path();  // as LZOpenFile refuses it
    return result;
  }
  // LZ32 expands files only: the stored bytes go to a file of their own,
  // and the expansion into the temporary file (by its name).
  TemporaryFile stored(directory, target);
  if (!stored.IsCreated()) return platform::kLzErrorBadInHandle;
  StoredReader(*this).CopyTo(stored.File());
  stored.Close();
  expanded.Close();
  const platform::UniqueLzHandle source = platform::LzHandleOf(platform::LZOpenFile(stored.Path(), platform::kOfRead));
  const platform::UniqueLzHandle output =
      platform::LzHandleOf(platform::LZOpenFile(expanded.Path(), platform::kOfCreate));
  if (!source || !output) {
    openFailure = stored.Path();
    return platform::kLzErrorUnknownAlg;
  }
  return platform::LZCopy(source.Get(), output.Get());
}

int CZIPFile::Extract(std::u16string& destination) {
  MemberBatch batch;
  int result = 0;
  try {
    Stage(destination, batch, [&result](int outcome, const std::u16string&) { result = outcome; });
  } catch (...) {
    batch.Commit();
    throw;
  }
  return batch.Commit() ? result : 0;
}

void CZIPFile::Stage(std::u16string& destination, MemberBatch& batch,
                     const std::function<void(int result, const std::u16string& path)>& done) {
  if (info.fileName.empty()) return batch.Add([done, path = destination] { done(0, path); });
  if (!IsContainedFileName(info.fileName)) {
    return batch.Add([done, name = info.fileName, path = destination] {
      ReportDetail(u"Copy file failure - file name leaves the destination directory ", name);
      done(0, path);
    });
  }
  if (destination.empty() || destination.back() != u'\\') destination += u'\\';
  const std::u16string directory = destination;
  destination += info.fileName;
  const std::u16string target = destination;
  if (target.size() > kMaxPathLength) return batch.Add([done, target] { done(0, target); });
  // What this member looks at must be what the members before it left.
  if (batch.Holds(target)) batch.Commit(MemberBatch::Then::kMoreToCome);

  const std::uint32_t attributes = platform::GetFileAttributes(target);
  if (attributes != platform::kInvalidFileAttributes) {
    if (info.overwriteMode == CFileInfo::kNeverOverwrite) {
      return batch.Add([done, target] {
        ReportDetail(u"Not overwriting ", target);
        done(1, target);
      });
    }
    if (info.checkVersion) {
      std::u16string installed;
      GetFileVersionText(target, installed);
      if (CompareVersions(info.version, installed) == 0) {
        const bool shared = info.shared;
        return batch.Add([done, target, shared] {
          ReportDetail(u"Current file is newer/same ", target);
          if (shared) IncrementReferenceCount(target);
          done(1, target);
        });
      }
    }
  }

  // The expansion goes to a new file beside the target, which then replaces
  // the target in one move, so that a failure or a kill at any moment leaves
  // the old file or the whole new one. Temporary files are deleted on every
  // way out.
  TemporaryFile expanded(directory, target);
  if (!expanded.IsCreated()) return batch.Add([done, target] { done(0, target); });
  if (RefusesReplacement(attributes)) {
    const std::u16string& temporary = expanded.Path();
    return batch.Add([done, temporary, target] {
      ReportOpenFailure(temporary);
      done(0, target);
    });
  }
  std::int64_t written;
  if (StoredReader stored(*this); IsUncompressed(stored)) {
    // The stored bytes are the expansion: written as they are, no LZ pass.
    written = static_cast<std::int64_t>(stored.CopyTo(expanded.File()));
  } else {
    std::u16string openFailure;
    std::int32_t result = ExpandInto(directory, target, expanded, openFailure);
    // Every LZ error fails the member: a write that failed while expanding
    // (a full disk) must not pass for an installed file.
    if (result < 0) {
      return batch.Add([done, openFailure, target] {
        if (!openFailure.empty()) ReportOpenFailure(openFailure);
        done(0, target);
      });
    }
    written = result;
  }

  // The size is what the copy wrote: no second look at the file.
  const std::int32_t expected = info.size;
  const bool shared = info.shared;
  const std::u16string temporary = expanded.Path();
  batch.AddStaged(std::move(expanded), static_cast<std::uint64_t>(written), target,
                  [this, done, target, temporary, expected, written, shared](MemberBatch::Placed placed) {
                    if (placed == MemberBatch::Placed::kNotFlushed) return done(0, target);
                    auto size = static_cast<std::uint32_t>(written);
                    if (size != static_cast<std::uint32_t>(expected)) {
                      ReportDetail(u"Copy file error: ", u"(Source and destination sizes do not match)");
                      setup::Report(setup::kLevelDetail, u"Copy file error: Original size = %d, Copied size = %d \n",
                                    expected, static_cast<std::int32_t>(size));
                    }
                    // Fails while a program holds the target open without letting it go.
                    if (placed == MemberBatch::Placed::kNotMoved) {
                      ReportOpenFailure(temporary);
                      return done(0, target);
                    }
                    copied.path = target;
                    if (shared) IncrementReferenceCount(target);
                    done(1, target);
                  });
}

}  // namespace package
