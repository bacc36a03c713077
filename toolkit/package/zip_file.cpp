#include "toolkit/package/zip_file.h"

#include <algorithm>

#include "toolkit/package/archive.h"
#include "toolkit/package/stored_reader.h"

namespace package {

const RuntimeClass CZIPFile::kRuntimeClass{"CZIPFile", 0, &CreateObject<CZIPFile>};

void CZIPFile::Serialize(Archive& archive) {
  if (archive.IsStoring()) {
    archive.WriteCount(static_cast<std::uint32_t>(StoredSize()));
    if (!inPackage_.archive) {
      archive.Write(data.data(), data.size());
    } else {
      StoredReader stored(*this);
      std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min<std::uint64_t>(StoredSize(), kLargestHeld)));
      for (std::ptrdiff_t got; (got = stored.Read(piece.data(), piece.size())) > 0;)
        archive.Write(piece.data(), static_cast<std::size_t>(got));
      stored.RaiseReadError();
    }
  } else {
    std::uint32_t length = archive.ReadCount();
    archive.Require(length);
    data.clear();
    inPackage_ = {};
    if (length > kLargestHeld && archive.ReadsAtOffsets()) {
      inPackage_ = {&archive, archive.Skip(length), length};
    } else {
      data.assign(length, 0);
      archive.Read(data.data(), length);  // a short read keeps zeros; the next field then fails
    }
  }
  info.Serialize(archive);
}

void CZIPFile::GetCopiedData(CCopyData& out) const {
  out.path = copied.path;
  out.shared = info.shared;
}

}  // namespace package
