#include "toolkit/package/copy_list.h"

#include <new>

#include "platform/files.h"
#include "toolkit/package/archive.h"
#include "toolkit/package/archive_log.h"
#include "toolkit/package/member_batch.h"
#include "toolkit/package/package_file.h"
#include "toolkit/package/package_messages.h"
#include "toolkit/package/zip_file.h"
#include "toolkit/setup/message_format.h"
#include "toolkit/setup/message_sink.h"

namespace package {
namespace {
constexpr std::u16string_view kSizeKey = u"COPYLISTSIZE";
// A package is read through one buffer this large: small members take a
// read call per dozens of them rather than per few.
constexpr std::size_t kPackageBuffer = 64 * 1024;

// Opens the package for reading while denying writers, so it cannot change
// under the reader.
OwnedFile OpenPackage(std::u16string_view path) {
  return OwnedFile(path, platform::kGenericRead, platform::kFileShareRead, platform::kOpenExisting);
}

// Runs one whole read of a package; any error raised inside abandons it.
template <typename Read>
int ReadPackage(std::u16string_view path, Read read) {
  OwnedFile file = OpenPackage(path);
  if (!file.IsOpen()) return 0;
  try {
    FileSource source(file);
    Archive archive(source, kPackageBuffer);
    return read(archive);
  } catch (const ArchiveException&) {
  } catch (const FileException&) {
  } catch (const std::bad_alloc&) {
  }
  return 0;
}

// Reads the header, then each member into one reused CZIPFile, handing it
// to `visit` until that returns false. False when the format number is not
// ours: then no member is read.
template <typename Visit>
bool ForEachMember(Archive& archive, CZIPFile& member, Visit visit) {
  if (archive.ReadU16() != CCopyList::kPackageFormat) return false;
  std::uint16_t count = archive.ReadU16();
  for (std::uint16_t i = 0; i < count; ++i) {
    member.Reset();
    member.Serialize(archive);
    if (!visit(member)) break;
  }
  return true;
}
}  // namespace

int CCopyList::CopyPackage() {
  if (package.empty()) return 0;
  ReportDetail(u"Initializing file copy using package ", package);
  if (!OpenAndCopy(package)) {
    ReportDetail(u"Error - Unable to copy all installation files ", u" ");
    return 0;
  }
  return 1;
}

int CCopyList::OpenAndCopy(std::u16string_view path) {
  GetSpaceRequirement();
  return ReadPackage(path, [this](Archive& archive) { return ReadMembers(archive); });
}

int CCopyList::ReadMembers(Archive& archive) {
  // A member that could not be installed does not stop the others, but the
  // copy is not complete: it fails once they are done. A member left alone by
  // its rules succeeds; one of a section without a destination is no failure.
  // The members are staged in batches, each put in place at once; an error
  // that ends the read still puts in place the members before it.
  allInstalled_ = true;
  CZIPFile member;
  MemberBatch batch;
  bool known = false;
  try {
    known = ForEachMember(archive, member, [&](CZIPFile& read) {
      StageMember(read, batch);
      if (batch.Full()) batch.Commit(MemberBatch::Then::kMoreToCome);
      return true;
    });
  } catch (...) {
    batch.Commit();
    throw;
  }
  // Installed but not known to be on the disk: the copy is not complete.
  if (!batch.Commit()) allInstalled_ = false;
  return known && allInstalled_ ? 1 : 0;
}

int CCopyList::ProcessMember(CZIPFile& member) {
  MemberBatch batch;
  int result = StageMember(member, batch);
  const bool onDisk = batch.Commit();
  if (result != kStaged) return result;
  return onDisk ? lastResult_ : 0;
}

int CCopyList::StageMember(CZIPFile& member, MemberBatch& batch) {
  std::u16string destination = LookupDestination(member.GetSection());
  if (destination.empty()) return 0;
  if (member.info.kind != 0) return 1;
  CFileInfo info;
  member.GetFileInfo(info);
  member.Stage(destination, batch,
               [this, &member, section = info.section, shared = info.shared](int result, const std::u16string& target) {
                 if (result == 1 && log)
                   log->Append(section.empty() ? std::u16string_view(u"-none-") : std::u16string_view(section), target,
                               shared ? 1 : 0);
                 auto record = std::make_unique<CCopyData>();
                 record->path = member.copied.path;
                 record->shared = shared;
                 copied.Append(std::move(record));
                 setup::Report(setup::kLevelDetail, u"Unpacking - %s", target);
                 if (result == 0) allInstalled_ = false;
                 lastResult_ = result;
               });
  return kStaged;
}

std::int32_t CCopyList::GetSpaceRequirement() {
  if (package.empty()) return 0;
  std::u16string text;
  QueryPackage(package, kSizeKey, text);
  ReportDetail(u"Space requirements for install: ", setup::FormatText(u"%d bytes", {spaceTotal}));
  return spaceTotal;
}

int CCopyList::QueryPackage(std::u16string_view path, std::u16string_view key,
                            std::u16string& out) {
  return ReadPackage(path, [&](Archive& archive) {
    if (key == kSizeKey) {
      SumSizes(archive, out);
    } else {
      FindVersion(archive, key, out);
    }
    return 1;
  });
}

void CCopyList::SumSizes(Archive& archive, std::u16string& out) {
  spaceTotal = 0;
  CZIPFile member;
  bool known = ForEachMember(archive, member, [this](CZIPFile& member) {
    if (!LookupDestination(member.GetSection()).empty())  // 32-bit sum, wrapping as the field does
      spaceTotal = static_cast<std::int32_t>(static_cast<std::uint32_t>(spaceTotal) +
                                             static_cast<std::uint32_t>(member.info.size));
    return true;
  });
  if (known) out = setup::FormatText(u"%d", {spaceTotal});
}

void CCopyList::FindVersion(Archive& archive, std::u16string_view fileName, std::u16string& out) {
  CZIPFile member;
  ForEachMember(archive, member, [&](CZIPFile& member) {
    if (member.info.fileName != fileName) return true;
    out = member.info.version;
    return false;
  });
}

}  // namespace package
