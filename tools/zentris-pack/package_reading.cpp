#include "package_reading.h"

#include <new>

#include "host_file.h"
#include "platform/szdd.h"
#include "toolkit/package/archive.h"
#include "toolkit/package/copy_list.h"

namespace pack {

ReadOutcome ReadPackageFile(const std::string& path,
                            const std::function<void(std::uint32_t, const package::CZIPFile&)>& member) {
  ReadOutcome outcome;
  HostFile file(path, "rb");
  if (!file.IsOpen()) {
    outcome.error = file.Error();
    return outcome;
  }
  HostSource source(file);
  package::Archive archive(source);
  std::uint16_t count = 0;
  try {
    std::uint16_t format = archive.ReadU16();
    if (format != package::CCopyList::kPackageFormat) {
      outcome.error = "format number " + std::to_string(format) + ", not " +
                      std::to_string(package::CCopyList::kPackageFormat);
      return outcome;
    }
    count = archive.ReadU16();
  } catch (const package::ArchiveException&) {
    outcome.error = "the package ends inside its header";
    return outcome;
  }
  package::CZIPFile current;
  for (std::uint32_t index = 1; index <= count; ++index) {
    try {
      current.Reset();
      current.Serialize(archive);
    } catch (const package::ArchiveException& e) {
      outcome.error = "member " + std::to_string(index) + " of " + std::to_string(count) +
                      (e.cause == package::ArchiveException::kEndOfFile
                           ? ": the package ends inside it"
                           : ": a malformed string");
      return outcome;
    } catch (const package::FileException&) {
      outcome.error = "read error in member " + std::to_string(index);
      return outcome;
    } catch (const std::bad_alloc&) {
      outcome.error = "member " + std::to_string(index) + " does not fit in memory";
      return outcome;
    }
    outcome.membersRead = index;
    member(index, current);
  }
  outcome.bytesAfterLast = archive.Remaining();
  outcome.ok = true;
  return outcome;
}

std::string StoredForm(const package::CZIPFile& member) {
  platform::szdd::Header header;
  switch (platform::szdd::ParseHeader(member.data, header)) {
    case platform::szdd::HeaderKind::kSzdd:
      return "szdd";
    case platform::szdd::HeaderKind::kUnknownMode:
      return "szdd-unknown-mode";
    case platform::szdd::HeaderKind::kNotSzdd:
      break;
  }
  return "plain";
}

}  // namespace pack
