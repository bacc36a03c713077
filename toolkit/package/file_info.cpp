#include "toolkit/package/file_info.h"

#include <tuple>

#include "toolkit/package/archive.h"

namespace package {

const RuntimeClass CFileInfo::kRuntimeClass{"CFileInfo", 0, &CreateObject<CFileInfo>};

bool CFileInfo::operator==(const CFileInfo& other) const {
  auto fields = [](const CFileInfo& i) {
    return std::tie(i.section, i.version, i.checkVersion, i.extra1, i.fileName, i.extra2, i.extra3,
                    i.extra4, i.kind, i.size, i.extraValue, i.overwriteMode, i.shared);
  };
  return fields(*this) == fields(other);
}

void CFileInfo::Serialize(Archive& archive) {
  if (archive.IsStoring()) {
    for (const std::u16string* text : {&section, &version, &extra1, &fileName, &extra2, &extra3, &extra4})
      archive.WriteString(*text);
    for (std::int32_t value : {kind, size, extraValue, checkVersion, overwriteMode, shared})
      archive.WriteI32(value);
    return;
  }
  for (std::u16string* text : {&section, &version, &extra1, &fileName, &extra2, &extra3, &extra4})
    *text = archive.ReadString();
  for (std::int32_t* value : {&kind, &size, &extraValue, &checkVersion, &overwriteMode, &shared})
    *value = archive.ReadI32();
}

}  // namespace package
