#include "toolkit/package/runtime_class.h"

#include "toolkit/package/copy_data.h"
#include "toolkit/package/copy_list.h"
#include "toolkit/package/file_info.h"
#include "toolkit/package/zip_file.h"

namespace package {
namespace {
const RuntimeClass kObjectClass{"CObject", 0xFFFF, nullptr};
}  // namespace

const RuntimeClass* CObject::GetRuntimeClass() const { return &kObjectClass; }

void CObject::Serialize(Archive&) {}

const RuntimeClass* FindRuntimeClass(std::string_view className) {
  for (const RuntimeClass* record :
       {&CCopyList::kRuntimeClass, &CCopyData::kRuntimeClass, &CCopiedDataList::kRuntimeClass,
        &CZIPFile::kRuntimeClass, &CFileInfo::kRuntimeClass}) {
    if (className == record->className) return record;
  }
  return nullptr;
}

}  // namespace package
