// CFileInfo: the description that travels with every package member: its
// section, install name, version, expanded size and installing rules.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/package/runtime_class.h"

namespace package {

class CFileInfo : public CObject {
 public:
  static const RuntimeClass kRuntimeClass;
  static constexpr std::int32_t kNeverOverwrite = 2;

  CFileInfo() = default;
  CFileInfo(const CFileInfo&) = default;
  CFileInfo& operator=(const CFileInfo&) = default;

  const RuntimeClass* GetRuntimeClass() const override { return &kRuntimeClass; }
  // The thirteen fields in stream order.
  void Serialize(Archive& archive) override;

  bool operator==(const CFileInfo& other) const;

  std::u16string section;
  std::u16string version;
  std::int32_t checkVersion = 0;
  std::u16string extra1;
  std::u16string fileName;
  std::u16string extra2;
  std::u16string extra3;
  std::u16string extra4;
  std::int32_t kind = 0;  // 0: a file to copy; anything else is left alone
  std::int32_t size = 0;
  std::int32_t extraValue = 0;
  std::int32_t overwriteMode = 3;
  std::int32_t shared = 0;
};

}  // namespace package
