#include "platform/files.h"
#include "platform/lz.h"
#include "platform/szdd.h"
#include "toolkit/package/file_checks.h"
#include "toolkit/package/package_file.h"
#include "toolkit/package/package_messages.h"
#include "toolkit/package/shared_dlls.h"
#include "toolkit/package/temporary_file.h"
#include "toolkit/package/zip_file.h"
#include "toolkit/setup/message_sink.h"

namespace package {
namespace {
constexpr std::size_t kMaxPathLength = 259;  // characters, without the terminator

// Closes an LZ handle when the copy is done with it.
class LzFile {
 public:
  LzFile(std::u16string_view path, std::uint16_t style) : handle_(platform::LZOpenFile(path, style)) {}
  ~LzFile() { Close(); }
  LzFile(const LzFile&) = delete;
  LzFile& operator=(const LzFile&) = delete;
  bool IsOpen() const { return handle_ >= 0; }
  std::int32_t Get() const { return handle_; }
  void Close() {
    if (IsOpen()) platform::LZClose(handle_);
    handle_ = -1;
  }

 private:
  std::int32_t handle_;
};

// What refused an installed file to the copy's open for writing: it was
// read-only, a directory, or hidden or system (which a plain replacement
// may not overwrite).
bool RefusesReplacement(std::uint32_t attributes) {
  constexpr std::uint32_t kRefused = platform::kFileAttributeReadonly | platform::kFileAttributeDirectory |
                                     platform::kFileAttributeHidden | platform::kFileAttributeSystem;
  return attributes != platform::kInvalidFileAttributes && (attributes & kRefused);
}

// LZ expansion copies a file that is not compressed unchanged.
bool IsUncompressed(const std::vector<std::uint8_t>& stored) {
  platform::szdd::Header header;
  return platform::szdd::ParseHeader(stored, header) == platform::szdd::HeaderKind::kNotSzdd;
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
  file.WriteAll(data.data(), data.size());
  return 1;
}

bool CZIPFile::ExpandStoredInto(std::u16string_view directory, std::u16string_view target,
                                std::u16string_view expandedPath) {
  // The stored bytes go to a file of their own, which LZ expands.
  TemporaryFile stored(directory, target);
  if (!stored.IsCreated() || !WriteData(stored.Path())) return false;
  std::int32_t copied_bytes;
  {
    LzFile source(stored.Path(), platform::kOfRead);
    LzFile output(expandedPath, platform::kOfCreate);
    if (!source.IsOpen() || !output.IsOpen()) {
      ReportOpenFailure(stored.Path());
      return false;
    }
    copied_bytes = platform::LZCopy(source.Get(), output.Get());
  }
  // Every LZ error fails the member: a write that failed while expanding
  // (a full disk) must not pass for an installed file.
  return copied_bytes >= 0;
}

int CZIPFile::Extract(std::u16string& destination) {
  if (info.fileName.empty()) return 0;
  if (!IsContainedFileName(info.fileName)) {
    ReportDetail(u"Copy file failure - file name leaves the destination directory ", info.fileName);
    return 0;
  }
  if (destination.empty() || destination.back() != u'\\') destination += u'\\';
  const std::u16string directory = destination;
  destination += info.fileName;
  const std::u16string& target = destination;
  if (target.size() > kMaxPathLength) return 0;

  const std::uint32_t attributes = platform::GetFileAttributes(target);
  if (attributes != platform::kInvalidFileAttributes) {
    if (info.overwriteMode == CFileInfo::kNeverOverwrite) {
      ReportDetail(u"Not overwriting ", target);
      return 1;
    }
    if (info.checkVersion) {
      std::u16string installed;
      GetFileVersionText(target, installed);
      if (CompareVersions(info.version, installed) == 0) {
        ReportDetail(u"Current file is newer/same ", target);
        if (info.shared) IncrementReferenceCount(target);
        return 1;
      }
    }
  }

  // The expansion goes to a new file beside the target, which then replaces
  // the target in one move, so that a failure or a kill at any moment leaves
  // the old file or the whole new one. Temporary files are deleted on every
  // way out.
  TemporaryFile expanded(directory, target);
  if (!expanded.IsCreated()) return 0;
  if (RefusesReplacement(attributes)) {
    ReportOpenFailure(expanded.Path());
    return 0;
  }
  if (IsUncompressed(data)) {
    // The stored bytes are the expansion: no stored copy, no LZ pass.
    if (!WriteData(expanded.Path())) return 0;
  } else if (!ExpandStoredInto(directory, target, expanded.Path())) {
    return 0;
  }

  std::uint32_t size = GetFileSizeByName(expanded.Path());
  if (size != static_cast<std::uint32_t>(info.size)) {
    ReportDetail(u"Copy file error: ", u"(Source and destination sizes do not match)");
    setup::Report(setup::kLevelDetail, u"Copy file error: Original size = %d, Copied size = %d \n",
                  info.size, static_cast<std::int32_t>(size));
  }
  // Fails while a program holds the target open without letting it go.
  if (!platform::MoveFileEx(expanded.Path(), target,
                            platform::kMoveFileReplaceExisting | platform::kMoveFileWriteThrough)) {
    ReportOpenFailure(expanded.Path());
    return 0;
  }
  expanded.Release();
  copied.path = target;
  if (info.shared) IncrementReferenceCount(target);
  return 1;
}

}  // namespace package
