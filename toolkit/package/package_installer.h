// PackageInstaller: the connector procedures' one entry into the package
// engine. Made with a package path and a component name it copies the
// package section by section; made with the component name alone it removes
// what an earlier copy recorded, section by section.
#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/package/copy_list.h"

namespace package {

class PackageInstaller {
 public:
  PackageInstaller(std::u16string_view packagePath, std::u16string_view componentName);
  explicit PackageInstaller(std::u16string_view componentName);
  PackageInstaller(const PackageInstaller&) = delete;
  PackageInstaller& operator=(const PackageInstaller&) = delete;

  // Each returns 1 for success and 0 for failure.
  int AddSection(std::u16string_view section, std::u16string_view destination);
  int CopyAll();
  // Replays the archive log for one section, or for all without one.
  int Uninstall(std::optional<std::u16string_view> section = std::nullopt);

  const CCopyList* CopyList() const { return copyList.get(); }

 private:
  std::u16string package;
  std::u16string component;
  std::unique_ptr<CCopyList> copyList;
};

// Where one section's members go.
struct SectionDestination {
  std::u16string_view section;
  std::u16string_view destination;  // empty: the section is not copied
};

// An install's or an upgrade's whole copy: a PackageInstaller for the
// package and component, the sections added in order, then CopyAll. Gives
// CopyAll's result.
int CopyPackage(std::u16string_view packagePath, std::u16string_view componentName,
                std::initializer_list<SectionDestination> sections);

}  // namespace package
