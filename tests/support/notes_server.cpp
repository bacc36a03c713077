#include "support/notes_server.h"

#include <filesystem>
#include <fstream>

#include "platform/pe_version.h"
#include "platform/text.h"
#include "support/pe_builder.h"

namespace zentris::test {
namespace {

std::vector<std::string> WithExtra(std::vector<std::string> lines, const std::vector<std::string>& extra) {
  lines.insert(lines.end(), extra.begin(), extra.end());
  return lines;
}

std::uint16_t U16(int value) { return static_cast<std::uint16_t>(value); }

// Appends `size` bytes that follow from the tag (and differ between tags):
// numbered lines, which compress as text does.
void AppendPadding(const std::string& hostPath, const std::string& tag, std::size_t size) {
  std::string padding;
  padding.reserve(size + 64);
  for (std::size_t line = 0; padding.size() < size; ++line) {
    padding += tag + " line " + std::to_string(line * 2654435761u % 1000003u) + "\n";
  }
  padding.resize(size);
  std::ofstream(hostPath, std::ios::binary | std::ios::app) << padding;
}

}  // namespace

NotesServer::NotesServer() {
  Machine().SetSetting("path", "C:\\windows\\system32;C:\\windows;C:\\Lotus\\Domino");
  std::filesystem::create_directories(Host(kNotesDataDirectory));
  WriteVersionedPe(Host(std::string(kNotesDirectory) + "\\nnotes.dll"), PeWithVersion(8, 5, 3, 0));
  WriteFile(std::string(kNotesDirectory) + "\\notes.ini",
            "[Notes]\r\nKitType=2\r\nDirectory=C:\\Lotus\\Domino\\Data\r\n");
  std::filesystem::create_directories(Host("C:\\Temp"));
  // Other KELDRIM products share this folder; the archive logs live in it.
  std::filesystem::create_directories(Host(kSharedDirectory));
}

void NotesServer::BuildQuillexPackage(const PackageVersions& versions, const std::string& tag) {
  if (versions.gatewayProgram.empty()) {
    std::filesystem::copy_file(BinPath("gateway-service"), Scratch() + "/nzentris.exe",
                               std::filesystem::copy_options::overwrite_existing);
  } else {
    TempMachine::WriteFile(Scratch() + "/nzentris.exe", versions.gatewayProgram);
  }
  WriteVersionedPe(Scratch() + "/gwnotes.dll", PeWithVersion(2, 50, 0, U16(versions.gatewayDll)));
  WriteVersionedPe(Scratch() + "/kzlib.dll", PeWithVersion(1, U16(versions.sharedDll), 0, 0));
  WriteVersionedPe(Scratch() + "/kzsys.dll", PeWithVersion(3, U16(versions.systemDll), 0, 0));
  TempMachine::WriteFile(Scratch() + "/gwmail.ntf", "mail template " + tag + "\n");
  for (const char* extension : {"CDX", "FPT", "DBF"}) {
    TempMachine::WriteFile(Scratch() + "/ab_no." + extension, "empty mapping " + std::string(extension) + "\n");
  }
  if (versions.padding > 0) {
    for (const char* source : {"nzentris.exe", "gwnotes.dll", "gwmail.ntf"}) {
      AppendPadding(Scratch() + "/" + source, tag, versions.padding);
    }
  }
  if (versions.templatePadding > 0) AppendPadding(Scratch() + "/gwmail.ntf", tag, versions.templatePadding);
  WriteRuleHiveSources(tag + " ");
  std::string manifest =
      "NOTESFILE      nzentris.exe  nzentris.exe  store=plain\n"
      "NOTESFILE      gwnotes.dll   gwnotes.dll   checkVersion=1\n"
      "NOTESDATAFILE  gwmail.ntf    gwmail.ntf\n"
      "NOTESMAPPINGDB ab_no.CDX     ab_no.CDX     overwriteMode=2\n"
      "NOTESMAPPINGDB ab_no.FPT     ab_no.FPT     overwriteMode=2\n"
      "NOTESMAPPINGDB ab_no.DBF     ab_no.DBF     overwriteMode=2\n"
      "NOTESSHAREDDLL kzlib.dll     kzlib.dll     checkVersion=1 shared=1\n"
      "NOTESSYSTEMDLL kzsys.dll     kzsys.dll     checkVersion=1 shared=1\n";
  for (const auto& hive : kRuleHives) {
    manifest += std::string("NOTESKEYFILES  ") + hive.file + "  " + hive.file + "  store=plain\n";
  }
  BuildPackage(manifest, "C:\\Transfer\\quillex.pkg");
}

std::vector<std::string> NotesServer::InstallParameters(const std::vector<std::string>& extra) {
  return WithExtra({"Options=ZENTRIS,QUILLEX", std::string("LogPath=") + kLogPath, "TransferDir=C:\\Transfer",
                    "ArchiveFile=quillex.pkg", "SERVICENAME=Quillex",
                    "SERVICEDESCRIPTION=ZENTRIS Plus for Lotus Notes", "TABPAGE=QuillexPage",
                    std::string("NOTESDIRECTORY=") + kNotesDirectory, "NOTESSERVERNAME=CN=Gateway/O=Example",
                    std::string("INSTALLDIRECTORY=") + kInstallDirectory},
                   extra);
}

std::vector<std::string> NotesServer::UpgradeParameters(const std::vector<std::string>& extra) {
  return WithExtra({"Options=QUILLEX", std::string("LogPath=") + kLogPath, "TransferDir=C:\\Transfer",
                    "ArchiveFile=quillex.pkg", std::string("MAPDIRECTORY=") + kInstallDirectory + "\\Mapping"},
                   extra);
}

std::vector<std::string> NotesServer::RemoveParameters(const std::vector<std::string>& extra) {
  return WithExtra({"Options=QUILLEX", std::string("LogPath=") + kLogPath, "TargetService=KELDRIM.Quillex"},
                   extra);
}

ProgramResult NotesServer::Install(const std::vector<std::string>& extra) const {
  return Setup("install", "quillex_setup.so", InstallParameters(extra));
}
ProgramResult NotesServer::Upgrade(const std::vector<std::string>& extra) const {
  return Setup("upgrade", "quillex_setup.so", UpgradeParameters(extra));
}
ProgramResult NotesServer::Remove(const std::vector<std::string>& extra) const {
  return Setup("remove", "quillex_setup.so", RemoveParameters(extra));
}

std::vector<LogPlaceholder> NotesServer::LogPlaceholders() const {
  // An upgrade copies every section but the rule files.
  return {{"{install bytes}", std::to_string(PackageBytes())},
          {"{upgrade bytes}", std::to_string(PackageBytes({"NOTESFILE", "NOTESDATAFILE", "NOTESMAPPINGDB",
                                                           "NOTESSHAREDDLL", "NOTESSYSTEMDLL"}))}};
}

std::string NotesServer::FileVersion(const std::string& windowsPath) const {
  auto info = platform::pe::FixedFileInfoOfFile(Host(windowsPath));
  return info ? platform::WideToUtf8(platform::pe::FileVersionText(*info)) : "";
}

std::vector<InstalledFile> QuillexFiles() {
  const std::string notes = kNotesDirectory;
  const std::string mapping = std::string(kInstallDirectory) + "\\Mapping";
  const std::string keys = std::string(kInstallDirectory) + "\\Tmp";
  std::vector<InstalledFile> files = {
      {"NOTESFILE", notes + "\\nzentris.exe"},
      {"NOTESFILE", notes + "\\gwnotes.dll"},
      {"NOTESDATAFILE", std::string(kNotesDataDirectory) + "\\gwmail.ntf"},
      {"NOTESMAPPINGDB", mapping + "\\ab_no.CDX"},
      {"NOTESMAPPINGDB", mapping + "\\ab_no.FPT"},
      {"NOTESMAPPINGDB", mapping + "\\ab_no.DBF"},
      {"NOTESSHAREDDLL", std::string(kSharedDirectory) + "\\kzlib.dll"},
      {"NOTESSYSTEMDLL", "C:\\windows\\system32\\kzsys.dll"},
  };
  for (const auto& hive : kRuleHives) files.push_back({"NOTESKEYFILES", keys + "\\" + hive.file});
  return files;
}

}  // namespace zentris::test
