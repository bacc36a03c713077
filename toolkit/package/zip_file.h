// CZIPFile: one package member (its stored bytes, its CFileInfo and where it
// was copied), and Extract, which installs it into a directory under the
// member's overwrite, version and shared rules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/package/copy_data.h"
#include "toolkit/package/file_info.h"
#include "toolkit/package/runtime_class.h"

namespace package {

class CZIPFile : public CObject {
 public:
  static const RuntimeClass kRuntimeClass;

  const RuntimeClass* GetRuntimeClass() const override { return &kRuntimeClass; }
  // The data (ArchiveCount and bytes), then `info`. `copied` is not stored.
  void Serialize(Archive& archive) override;

  void Reset() { data.clear(); }
  std::u16string GetSection() const { return info.section; }
  std::u16string GetFileName() const { return info.fileName; }
  std::u16string GetVersion() const { return info.version; }
  void GetFileInfo(CFileInfo& out) const { out = info; }
  void GetCopiedData(CCopyData& out) const;

  // 1 after writing `data` to the file, 0 when it cannot be created. A
  // failed write raises FileException.
  int WriteData(std::u16string_view path);

  // 1 when the member is installed or left alone by its rules, 0 when it is
  // not installed. `destination` (a directory) becomes the full path of the
  // member's file, except when the member's name is empty or refused. The
  // member is expanded into a temporary file of the directory, which then
  // replaces the installed file in one move; no temporary file is left.
  int Extract(std::u16string& destination);

  std::vector<std::uint8_t> data;
  CFileInfo info;
  CCopyData copied;

 private:
  // Writes `data` to a temporary file of `directory` and LZ-expands it into
  // `expandedPath`; false (with the copy's message, if any) on a failure.
  bool ExpandStoredInto(std::u16string_view directory, std::u16string_view target, std::u16string_view expandedPath);
};

// Whether an install name stays inside the directory it is appended to: not
// absolute, not drive- or network-qualified, no ":" and no ".." component.
bool IsContainedFileName(std::u16string_view fileName);

}  // namespace package
