#include "support/package_bytes.h"

#include "platform/szdd.h"
#include "toolkit/package/archive.h"

namespace zentris::test {

package::CZIPFile PackageMember(std::u16string section, std::u16string fileName, std::string data) {
  package::CZIPFile member;
  member.data.assign(data.begin(), data.end());
  member.info.section = std::move(section);
  member.info.fileName = std::move(fileName);
  member.info.size = static_cast<std::int32_t>(data.size());
  return member;
}

package::CZIPFile CompressedPackageMember(std::u16string section, std::u16string fileName, std::string data) {
  package::CZIPFile member = PackageMember(std::move(section), std::move(fileName), std::move(data));
  member.data = platform::szdd::CompressBytes(member.data);
  return member;
}

std::string PackageBytes(const std::vector<package::CZIPFile>& members, std::uint16_t format) {
  package::MemorySink sink;
  package::Archive archive(sink);
  archive.WriteU16(format);
  archive.WriteU16(static_cast<std::uint16_t>(members.size()));
  for (package::CZIPFile member : members) member.Serialize(archive);
  archive.Flush();
  return sink.Bytes();
}

std::string MemberBytes(const package::CZIPFile& member) {
  package::MemorySink sink;
  package::Archive archive(sink);
  package::CZIPFile copy = member;
  copy.Serialize(archive);
  archive.Flush();
  return sink.Bytes();
}

}  // namespace zentris::test
