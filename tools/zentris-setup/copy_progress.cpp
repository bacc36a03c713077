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
constexpr std::size_t kStampLength = 18;  // "20261221 20:15:00 " before each message

bool Copies(const setup::ConnectorCatalog& catalog, std::u16string_view section, unsigned entryMask) {
  for (const auto& known : catalog.sections) {
    if (known.name == section) return known.copiedBy & entryMask;
  }
  return false;
}

// The sizes of the package's members that the entry point copies, in the
// order the library copies them; nothing for a package that cannot be read.
std::optional<std::vector<std::uint64_t>> MemberSizes(const std::u16string& path,
                                                      const setup::ConnectorCatalog& catalog, unsigned entryMask) {
  package::OwnedFile file(path, platform::kGenericRead, platform::kFileShareRead, platform::kOpenExisting);
  if (!file.IsOpen()) return std::nullopt;
  std::vector<std::uint64_t> sizes;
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
        sizes.push_back(member.info.size > 0 ? static_cast<std::uint64_t>(member.info.size) : 0);
      }
    }
  } catch (const package::ArchiveException&) {
    return std::nullopt;
  } catch (const package::FileException&) {
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  return sizes;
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
  auto sizes = MemberSizes(list.Value(u"ArchiveFile"), *catalog, entryMask);
  if (!sizes || sizes->empty()) return;
  sizes_ = std::move(*sizes);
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
    if (end - start > kStampLength && pending_.compare(start + kStampLength, kMemberLine.size(), kMemberLine) == 0)
      ++copied_;
  }
  pending_.erase(0, start);
  if (copied_ == 0 || (copied_ == shown_ && !last)) return;
  std::size_t counted = std::min(copied_, sizes_.size());
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < counted; ++i) bytes += sizes_[i];
  if (line_.Update("zentris-setup: copied " + std::to_string(copied_) + " of " + std::to_string(sizes_.size()) +
                       " members, " + ByteAmount(bytes) + ", " + std::to_string(SecondsSince(start_)) + " s",
                   last)) {
    shown_ = copied_;
  }
}

}  // namespace zentris
