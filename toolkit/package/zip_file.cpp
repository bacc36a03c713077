#include "toolkit/package/zip_file.h"

#include "toolkit/package/archive.h"

namespace package {

const RuntimeClass CZIPFile::kRuntimeClass{"CZIPFile", 0, &CreateObject<CZIPFile>};

void CZIPFile::Serialize(Archive& archive) {
  if (archive.IsStoring()) {
    archive.WriteCount(static_cast<std::uint32_t>(data.size()));
    archive.Write(data.data(), data.size());
  } else {
    std::uint32_t length = archive.ReadCount();
    archive.Require(length);
    data.assign(length, 0);
    archive.Read(data.data(), length);  // a short read keeps zeros; the next field then fails
  }
  info.Serialize(archive);
}

void CZIPFile::GetCopiedData(CCopyData& out) const {
  out.path = copied.path;
  out.shared = info.shared;
}

}  // namespace package
