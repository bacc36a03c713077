#include "copy_progress.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>

#include "common/connector_catalogs.h"
#include "common/file_argument.h"
#include "platform/files.h"
#include "platform/text.h"
#include "toolkit/package/archive.h"
#include "toolkit/package/copy_list.h"
#include "toolkit/package/package_errors.h"
#include "toolkit/package/package_file.h"
#include "toolkit/package/zip_file.h"
#include "toolkit/setup/param_list.h"

namespace zentris {
namespace {

constexpr std::string_view kMemberLine = "Unpacking - ";
// "Copy section  NOTESFILE to C:\\Lotus\\Domino": a section this run copies,
// logged before the first member. An entry point leaves out a section whose
// destination parameter is empty (an upgrade without MAPDIRECTORY).
constexpr std::string_view kSectionLine = "Copy section  ";
constexpr std::size_t kStampLength = 18;  // "20261221 20:15:00 " before each message

bool Copies(const setup::ConnectorCatalog& catalog, std::u16string_view section, unsigned entryMask) {
  for (const auto& known : catalog.sections) {
    if (known.name == section) return known.copiedBy & entryMask;
  }
  return false;
}

// The package's members in the sections the entry point may copy, in the
// order the library copies them; nothing for a package that cannot be read.
std::optional<std::vector<CopyProgress::Member>> PackageMembers(const std::u16string& path,
                                                                const setup::ConnectorCatalog& catalog,
                                                                unsigned entryMask) {
  package::OwnedFile file(path, platform::kGenericRead, platform::kFileShareRead, platform::kOpenExisting);
  if (!file.IsOpen()) return std::nullopt;
  std::vector<CopyProgress::Member> members;
  try {
    package::FileSource source(file);
    package::Archive archive(source, 64 * 1024);  // a read per many members, as the copy reads
    if (archive.ReadU16() != package::CCopyList::kPackageFormat) return std::nullopt;
    std::uint16_t count = archive.ReadU16();
    package::CZIPFile member;
    for (std::uint16_t i = 0; i < count; ++i) {
      member.Reset();
      member.Serialize(archive);
      if (member.info.kind == 0 && Copies(catalog, member.info.section, entryMask)) {
        members.push_back({platform::WideToUtf8(member.info.section),
                           member.info.size > 0 ? static_cast<std::uint64_t>(member.info.size) : 0});
      }
    }
  } catch (const package::ArchiveException&) {
    return std::nullopt;
  } catch (const package::FileException&) {
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  return members;
}

}  // namespace

CopyProgress::CopyProgress(const std::string& parameterText, const std::string& library, unsigned entryMask,
                           std::ostream& out, bool terminal)
    : line_(out, terminal), start_(std::chrono::steady_clock::now()) {
  const setup::ConnectorCatalog* catalog = FindCatalog(library);
  if (!catalog) return;
  setup::ParamList list;
  list.Parse(platform::AnsiToWide(parameterText));
  auto logPath = list.Lookup(u"LogPath");
  if (!logPath || logPath->empty() || list.Value(u"Options").find(catalog->componentWord) == std::u16string::npos) {
    return;
  }
  list.ResolvePackagePath();  // ArchiveFile under TransferDir, as the library takes it
  auto members = PackageMembers(list.Value(u"ArchiveFile"), *catalog, entryMask);
  if (!members || members->empty()) return;
  members_ = std::move(*members);
  // The watcher reads the host file behind the log and makes no call of the
  // platform, which belongs to the run's thread.
  std::string problem;
  auto host = HostPathOf(platform::WideToUtf8(std::u16string(*logPath)), problem);
  if (!host) return;
  log_ = std::move(*host);
  std::error_code error;
  auto size = std::filesystem::file_size(log_, error);
  offset_ = error ? 0 : size;
  poller_.emplace([this](bool last) { Look(last); });
}

// Counts the member lines the log gained since the last look.
void CopyProgress::Look(bool last) {
  std::ifstream in(log_, std::ios::binary);
  if (in && in.seekg(static_cast<std::streamoff>(offset_))) {
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
      offset_ += static_cast<std::uint64_t>(in.gcount());
      pending_.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
  }
  // The complete lines are counted where they lie and dropped at once: a
  // look finds thousands of them in a large copy.
  std::size_t start = 0;
  for (std::size_t end; (end = pending_.find('\n', start)) != std::string::npos; start = end + 1) {
    if (end - start <= kStampLength) continue;
    std::string_view message(pending_.data() + start + kStampLength, end - start - kStampLength);
    if (message.starts_with(kMemberLine)) {
      ++copied_;
    } else if (message.starts_with(kSectionLine)) {
      NoteSection(message.substr(kSectionLine.size()));
    }
  }
  pending_.erase(0, start);
  if (copied_ == 0 || (copied_ == shown_ && !last)) return;
  // The members of the sections the run copies (all that the entry point
  // may copy when the log names none), and the bytes of those copied so far.
  std::size_t total = 0;
  std::uint64_t bytes = 0;
  for (const auto& member : members_) {
    if (!sections_.empty() && !sections_.contains(member.section)) continue;
    if (total++ < copied_) bytes += member.size;
  }
  if (line_.Update("zentris-setup: copied " + std::to_string(copied_) + " of " + std::to_string(total) + " members, " +
                       ByteAmount(bytes) + ", " + std::to_string(SecondsSince(start_)) + " s",
                   last)) {
    shown_ = copied_;
  }
}

// "NAME to DESTINATION": only the package's section names are looked for, so
// that a destination holding " to " cannot mislead.
void CopyProgress::NoteSection(std::string_view sectionAndDestination) {
  for (const auto& member : members_) {
    if (sectionAndDestination.starts_with(member.section + " to ")) {
      sections_.insert(member.section);
      return;
    }
  }
}

}  // namespace zentris
