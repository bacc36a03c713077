#include "installation_check.h"

#include "configuration_check.h"

#include <iterator>
#include <new>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "common/sha256.h"
#include "platform/files.h"
#include "platform/szdd.h"
#include "platform/text.h"
#include "toolkit/package/archive.h"
#include "toolkit/package/archive_log.h"
#include "toolkit/package/copy_list.h"
#include "toolkit/package/file_checks.h"
#include "toolkit/package/file_info.h"
#include "toolkit/package/package_errors.h"
#include "toolkit/package/package_file.h"
#include "toolkit/package/stored_reader.h"
#include "toolkit/package/word_list.h"
#include "toolkit/package/zip_file.h"

namespace zentris {
namespace {

using platform::WideToUtf8;

// A member of the package that the install copies, with what its installed
// file must be.
struct PackageMember {
  package::CFileInfo info;
  FileFacts facts;
  bool recorded = false;  // some line of the archive log is its file
};

bool CopiedByInstall(const setup::ConnectorCatalog& catalog, std::u16string_view section) {
  for (const auto& known : catalog.sections) {
    if (known.name == section) return known.copiedBy & setup::kByInstall;
  }
  return false;
}

// Takes the expanded bytes' size and hash as they are made.
class HashingWriter final : public platform::szdd::ByteWriter {
 public:
  bool Write(const void* data, std::size_t size) override {
    hash.Update(data, size);
    bytes += size;
    return true;
  }
  Sha256 hash;
  std::uint64_t bytes = 0;
};

// The expanded size and SHA-256 of a member's stored data (SZDD or as
// stored), read in pieces whatever its size; nothing when it does not
// expand. A read error of the package raises FileException.
std::optional<std::pair<std::uint64_t, std::string>> ExpandedFacts(const package::CZIPFile& member) {
  package::StoredReader stored(member);
  std::uint8_t start[platform::szdd::kHeaderSize];
  const std::size_t have = stored.Peek(start, sizeof start);
  HashingWriter writer;
  platform::szdd::Header header;
  if (platform::szdd::ParseHeader(std::span<const std::uint8_t>(start, have), header) ==
      platform::szdd::HeaderKind::kNotSzdd) {
    std::vector<std::uint8_t> piece(64 * 1024);
    for (std::ptrdiff_t got; (got = stored.Read(piece.data(), piece.size())) > 0;)
      writer.Write(piece.data(), static_cast<std::size_t>(got));
  } else if (platform::szdd::Expand(stored, writer).status != platform::szdd::ExpandStatus::kDone) {
    stored.RaiseReadError();
    return std::nullopt;
  }
  stored.RaiseReadError();
  return std::pair{writer.bytes, writer.hash.HexDigest()};
}

std::variant<std::vector<PackageMember>, std::string> ReadMembers(const std::u16string& path,
                                                                  const setup::ConnectorCatalog& catalog) {
  const std::string where = "the package " + WideToUtf8(path);
  package::OwnedFile file(path, platform::kGenericRead, platform::kFileShareRead, platform::kOpenExisting);
  if (!file.IsOpen()) return "cannot open " + where + " (error " + std::to_string(platform::GetLastError()) + ")";
  std::vector<PackageMember> members;
  try {
    package::FileSource source(file);
    package::Archive archive(source);
    std::uint16_t format = archive.ReadU16();
    if (format != package::CCopyList::kPackageFormat) {
      return where + " is not a package (format " + std::to_string(format) + ", not 2)";
    }
    std::uint16_t count = archive.ReadU16();
    package::CZIPFile member;
    for (std::uint16_t i = 0; i < count; ++i) {
      member.Reset();
      member.Serialize(archive);
      if (member.info.kind != 0 || !CopiedByInstall(catalog, member.info.section)) continue;
      auto expanded = ExpandedFacts(member);
      if (!expanded) return where + " is damaged: member " + std::to_string(i) + " does not expand";
      members.push_back({member.info, {expanded->first, WideToUtf8(member.info.version), expanded->second}});
    }
  } catch (const package::ArchiveException&) {
    return where + " ends inside a member";
  } catch (const package::FileException& error) {
    return "cannot read " + where + " (file error " + std::to_string(error.cause) + ")";
  } catch (const std::bad_alloc&) {
    return where + " holds a member too large to read";
  }
  return members;
}

struct LogLine {
  std::u16string section;
  std::u16string path;
};

// The well-formed lines of the archive log, each path once (its last line).
std::variant<std::vector<LogLine>, std::string> ReadArchiveLog(const std::u16string& path) {
  std::string bytes;
  try {
    bytes = package::ReadFileFrom(path, 0);
  } catch (const package::FileException& error) {
    std::string text =
        "cannot read the archive log " + WideToUtf8(path) + " (file error " + std::to_string(error.cause) + ")";
    if (error.cause == package::FileException::kFileNotFound || error.cause == package::FileException::kBadPath) {
      text += ": the install recorded no files here (were these its parameters?)";
    }
    return text;
  }
  std::vector<LogLine> lines;
  package::WordList words;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    // The log is 8-bit text in the default locale: each byte one character.
    std::u16string line;
    for (std::size_t i = start; i < end; ++i) line.push_back(static_cast<unsigned char>(bytes[i]));
    start = end + 1;
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    words.Split(line);
    if (words.Count() != 3) continue;
    lines.push_back({words[0], words[2]});
  }
  // Each path once, where its last line stands (an upgrade records it again).
  std::unordered_set<std::u16string> seen;
  std::vector<LogLine> last;
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    if (seen.insert(line->path).second) last.push_back(std::move(*line));
  }
  return std::vector<LogLine>(std::make_move_iterator(last.rbegin()), std::make_move_iterator(last.rend()));
}

// The members by section and install name (in capitals, as the file system
// compares names): the last of each, as the last one copied is what stays.
class MemberIndex {
 public:
  explicit MemberIndex(std::vector<PackageMember>& members) : members_(members) {
    for (std::size_t i = 0; i < members.size(); ++i) index_[Key(members[i].info.section, members[i].info.fileName)] = i;
  }

  // The member that installs the file: its section's member whose name ends
  // the path (a name may hold folders of its own).
  PackageMember* Of(const LogLine& line) const {
    std::optional<std::size_t> found;
    for (std::size_t slash = line.path.find(u'\\'); slash != std::u16string::npos;
         slash = line.path.find(u'\\', slash + 1)) {
      auto it = index_.find(Key(line.section, std::u16string_view(line.path).substr(slash + 1)));
      if (it != index_.end() && (!found || it->second > *found)) found = it->second;
    }
    return found ? &members_[*found] : nullptr;
  }

 private:
  static std::u16string Key(std::u16string_view section, std::u16string_view name) {
    return std::u16string(section) + u'\0' + platform::UpperCase(name);
  }

  std::vector<PackageMember>& members_;
  std::unordered_map<std::u16string, std::size_t> index_;
};

// Reads an installed file (others may be reading or writing it too).
std::variant<FileFacts, platform::Status> InstalledFacts(const std::u16string& path) {
  package::OwnedFile file(path, platform::kGenericRead, platform::kFileShareRead | platform::kFileShareWrite,
                          platform::kOpenExisting);
  if (!file.IsOpen()) return platform::GetLastError();
  FileFacts facts;
  Sha256 hash;
  try {
    package::FileSource source(file);
    std::vector<std::uint8_t> buffer(1 << 16);
    while (std::size_t got = source.Read(buffer.data(), buffer.size())) {
      hash.Update(buffer.data(), got);
      facts.size += got;
    }
  } catch (const package::FileException& error) {
    return error.status == platform::kSuccess ? platform::kReadFault : error.status;
  }
  facts.sha256 = hash.HexDigest();
  std::u16string version;
  if (package::GetFileVersionText(path, version)) facts.version = WideToUtf8(version);
  return facts;
}

FileCheck CheckFile(const LogLine& line, PackageMember* member) {
  FileCheck check{
      FileState::kIntact, WideToUtf8(line.section), WideToUtf8(line.path), {}, std::nullopt, std::nullopt, {}};
  if (member) check.expected = member->facts;
  auto facts = InstalledFacts(line.path);
  if (auto* status = std::get_if<platform::Status>(&facts)) {
    bool gone = *status == platform::kFileNotFound || *status == platform::kPathNotFound;
    check.state = gone ? FileState::kMissing : FileState::kUnreadable;
    if (!gone) check.problem = "error " + std::to_string(*status);
    return check;
  }
  check.found = std::get<FileFacts>(facts);
  if (!member) {
    check.state = FileState::kUnknown;
    return check;
  }
  const FileFacts& expected = member->facts;
  const FileFacts& found = *check.found;
  if (found.sha256 == expected.sha256) return check;
  if (found.size != expected.size) check.differences.push_back("size");
  if (!found.version.empty() && found.version != expected.version) check.differences.push_back("version");
  check.differences.push_back("sha256");
  // What a new install would leave as it is: a file never overwritten, or
  // one whose version is newer than the package's.
  bool newer = member->info.checkVersion && !found.version.empty() && found.version != expected.version &&
               package::CompareVersions(member->info.version, platform::Utf8ToWide(found.version)) == 0;
  check.state = member->info.overwriteMode == package::CFileInfo::kNeverOverwrite || newer ? FileState::kKept
                                                                                           : FileState::kChanged;
  return check;
}

}  // namespace

bool IsWhole(FileState state) {
  return state == FileState::kIntact || state == FileState::kKept || state == FileState::kUnknown;
}

bool InstallationReport::Intact() const {
  for (const auto& file : files) {
    if (!IsWhole(file.state)) return false;
  }
  for (const auto& value : values) {
    if (value.state != ValueState::kIntact) return false;
  }
  return service.state == ServiceState::kIntact;
}

std::variant<InstallationReport, std::string> CheckInstallation(const setup::ConnectorCatalog& catalog,
                                                                const setup::InstallFootprint& footprint,
                                                                setup::ParamList& list) {
  list.ResolvePackagePath();  // ArchiveFile under TransferDir, as the install takes it
  const std::u16string packagePath = list.Value(u"ArchiveFile");
  if (packagePath.empty()) return std::string("the parameters name no package (ArchiveFile)");
  auto members = ReadMembers(packagePath, catalog);
  if (auto* problem = std::get_if<std::string>(&members)) return *problem;
  package::ArchiveLog archiveLog(footprint.packageComponent);
  auto lines = ReadArchiveLog(archiveLog.Path());
  if (auto* problem = std::get_if<std::string>(&lines)) return *problem;

  InstallationReport report;
  report.library = catalog.library;
  report.package = WideToUtf8(packagePath);
  report.archiveLog = WideToUtf8(archiveLog.Path());
  auto& packageMembers = std::get<std::vector<PackageMember>>(members);
  const MemberIndex index(packageMembers);
  for (const auto& line : std::get<std::vector<LogLine>>(lines)) {
    PackageMember* member = index.Of(line);
    if (member) member->recorded = true;
    report.files.push_back(CheckFile(line, member));
  }
  for (const auto& member : packageMembers) {
    if (member.recorded) continue;
    FileCheck unrecorded{FileState::kUnrecorded,
                         WideToUtf8(member.info.section),
                         WideToUtf8(member.info.fileName),
                         {},
                         member.facts,
                         std::nullopt,
                         {}};
    report.files.push_back(std::move(unrecorded));
  }
  for (const auto& value : footprint.values) report.values.push_back(CheckValue(value));
  report.service = CheckService(footprint.service);
  return report;
}

}  // namespace zentris
