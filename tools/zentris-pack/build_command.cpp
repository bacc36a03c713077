// zentris-pack build MANIFEST -o PACKAGE
#include <filesystem>
#include <iostream>
#include <limits>
#include <set>

#include "common/command_table.h"
#include "common/connector_catalogs.h"
#include "common/counted.h"
#include "common/file_argument.h"
#include "host_file.h"
#include "manifest.h"
#include "platform/pe_version.h"
#include "platform/szdd.h"
#include "platform/text.h"
#include "toolkit/package/archive.h"
#include "toolkit/package/copy_list.h"
#include "toolkit/package/zip_file.h"

namespace pack {
namespace {

// Fills in what the manifest left to the source file and makes the member.
bool MakeMember(ManifestEntry& entry, package::CZIPFile& member, std::string& error) {
  std::string bytes;
  if (!entry.source.empty()) {
    auto read = ReadHostFile(entry.source, error);
    if (!read) return false;
    bytes = std::move(*read);
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
      error = entry.source + ": larger than a member can be";
      return false;
    }
    if (!entry.versionGiven) {
      if (auto fixed = platform::pe::FixedFileInfoOfFile(entry.source))
        entry.info.version = platform::pe::FileVersionText(*fixed);
    }
  }
  if (!entry.sizeGiven) entry.info.size = static_cast<std::int32_t>(bytes.size());
  std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                     bytes.size());
  if (entry.compress && !entry.source.empty()) {
    member.data = platform::szdd::CompressBytes(view);
  } else {
    member.data.assign(view.begin(), view.end());
  }
  member.info = entry.info;
  return true;
}

// A member of a section that neither library copies is never installed:
// most likely a misspelt name. Told once per name; the build goes on.
void WarnAboutUnknownSections(const std::string& manifestPath, const std::vector<ManifestEntry>& entries) {
  std::set<std::u16string> told;
  for (const ManifestEntry& entry : entries) {
    const std::u16string& section = entry.info.section;
    if (zentris::IsKnownSection(section) || !told.insert(section).second) continue;
    std::cerr << "zentris-pack: " << manifestPath << ":" << entry.line
              << ": warning: no setup library installs the section '" << platform::WideToUtf8(section) << "' ("
              << zentris::KnownSectionNames() << ")\n";
  }
}

int Build(const std::string& manifestGiven, const std::string& packageGiven) {
  std::string error;
  // Paths on the machine (C:\...) are its files; the manifest's sources are
  // taken from the manifest's directory.
  auto manifestHost = zentris::HostPathOf(manifestGiven, error);
  auto packageHost = zentris::HostPathOf(packageGiven, error);
  if (!manifestHost || !packageHost) {
    std::cerr << "zentris-pack: " << error << "\n";
    return 1;
  }
  const std::string& manifestPath = *manifestHost;
  const std::string& packagePath = *packageHost;
  auto text = ReadHostFile(manifestPath, error);
  if (!text) {
    std::cerr << "zentris-pack: " << error << "\n";
    return 1;
  }
  std::string base = std::filesystem::path(manifestPath).parent_path().string();
  auto entries = ParseManifest(*text, base.empty() ? "." : base, error);
  if (!entries) {
    std::cerr << "zentris-pack: " << manifestGiven << ":" << error << "\n";
    return 1;
  }
  WarnAboutUnknownSections(manifestGiven, *entries);
  // Written beside the package and renamed at the end, so that a failed
  // build leaves no half package under the package's name.
  std::string partial = packagePath + ".partial";
  HostFile out(partial, "wb");
  if (!out.IsOpen()) {
    std::cerr << "zentris-pack: " << partial << ": " << out.Error() << "\n";
    return 1;
  }
  bool ok = true;
  try {
    HostSink sink(out);
    package::Archive archive(sink, 64 * 1024);
    archive.WriteU16(package::CCopyList::kPackageFormat);
    archive.WriteU16(static_cast<std::uint16_t>(entries->size()));
    package::CZIPFile member;
    for (ManifestEntry& entry : *entries) {
      if (!MakeMember(entry, member, error)) {
        std::cerr << "zentris-pack: " << manifestGiven << ":" << entry.line << ": " << error << "\n";
        ok = false;
        break;
      }
      member.Serialize(archive);
    }
    if (ok) archive.Flush();
  } catch (const package::FileException&) {
    std::cerr << "zentris-pack: " << partial << ": " << out.Error() << "\n";
    ok = false;
  }
  ok = out.Close() && ok;
  std::error_code renameError;
  if (ok) std::filesystem::rename(partial, packagePath, renameError);
  if (!ok || renameError) {
    if (renameError) std::cerr << "zentris-pack: " << packagePath << ": " << renameError.message() << "\n";
    std::filesystem::remove(partial, renameError);
    return 1;
  }
  std::cout << packageGiven << ": " << zentris::Counted(entries->size(), "member") << "\n";
  return 0;
}

zentris::CommandRunner DefineBuild(CLI::App& command) {
  auto manifest = std::make_shared<std::string>();
  auto package = std::make_shared<std::string>();
  command.add_option("MANIFEST", *manifest, "The manifest: one member a line (see zentris-pack --help)")
      ->required();
  command.add_option("-o,--output", *package, "The package to write")->required()->type_name("PACKAGE");
  return [manifest, package] { return Build(*manifest, *package); };
}

const zentris::CommandRegistration registration{"build", "Makes a package from a manifest", DefineBuild};

}  // namespace
}  // namespace pack
