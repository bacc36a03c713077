#include "toolkit/package/package_installer.h"

#include "toolkit/package/archive_log.h"
#include "toolkit/package/run_record.h"

namespace package {

PackageInstaller::PackageInstaller(std::u16string_view packagePath,
                                   std::u16string_view componentName)
    : package(packagePath), component(componentName), copyList(std::make_unique<CCopyList>()) {
  copyList->SetPackage(package);
}

PackageInstaller::PackageInstaller(std::u16string_view componentName)
    : component(componentName) {}

int PackageInstaller::AddSection(std::u16string_view section, std::u16string_view destination) {
  if (!copyList) return 0;
  return copyList->AddSection(section, destination);
}

int PackageInstaller::CopyAll() {
  if (!copyList) return 0;
  ArchiveLog log(component);
  // The counts this copy raises are held once the log has their lines.
  if (RunRecord* record = RunRecord::Current()) record->AddArchiveLog(log.Path());
  copyList->AttachArchiveLog(&log);
  int result = copyList->CopyPackage();
  copyList->AttachArchiveLog(nullptr);
  // The lines of the installed files reach the disk with the files.
  log.Flush();
  return result;
}

int PackageInstaller::Uninstall(std::optional<std::u16string_view> section) {
  ArchiveLog log(component);
  return log.Replay(section);
}

int CopyPackage(std::u16string_view packagePath, std::u16string_view componentName,
                std::initializer_list<SectionDestination> sections) {
  PackageInstaller installer(packagePath, componentName);
  for (const auto& [section, destination] : sections) installer.AddSection(section, destination);
  return installer.CopyAll();
}

}  // namespace package
