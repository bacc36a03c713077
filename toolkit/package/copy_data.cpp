#include "toolkit/package/copy_data.h"

#include "toolkit/package/archive.h"

namespace package {

const RuntimeClass CCopyData::kRuntimeClass{"CCopyData", 0, &CreateObject<CCopyData>};
const RuntimeClass CCopiedDataList::kRuntimeClass{"CCopiedDataList", 0,
                                                  &CreateObject<CCopiedDataList>};

void CCopyData::Serialize(Archive& archive) {
  if (archive.IsStoring()) {
    archive.WriteString(path);
    archive.WriteU16(static_cast<std::uint16_t>(shared));
    return;
  }
  path = archive.ReadString();
  shared = archive.ReadU16();
}

void CCopiedDataList::Serialize(Archive& archive) {
  if (archive.IsStoring()) {
    count = static_cast<std::int32_t>(records_.size());
    archive.WriteU16(static_cast<std::uint16_t>(count));
    for (const auto& record : records_) record->Serialize(archive);
    return;
  }
  count = archive.ReadU16();
  // Each record is made and read before it joins the list, so a short
  // stream cannot leave a half-read record behind or make the list allocate
  // for records that are not there.
  for (std::int32_t i = 0; i < count; ++i) {
    auto record = std::make_unique<CCopyData>();
    record->Serialize(archive);
    records_.push_back(std::move(record));
  }
}

}  // namespace package
