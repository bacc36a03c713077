// The package reader on arbitrary bytes: read as a package the way a copy
// run reads one (header, then each member into one reused CZIPFile), and as
// a copied-data list. Whatever reads must store and read back the same, and
// no length in the input may make the reader allocate past the input.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/machine.h"
#include "throwaway_root.h"
#include "toolkit/package/archive.h"
#include "toolkit/package/copy_data.h"
#include "toolkit/package/copy_list.h"
#include "toolkit/package/zip_file.h"

namespace {

using package::Archive;
using package::ArchiveException;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

std::string Stored(package::CObject& object) {
  package::MemorySink sink;
  Archive archive(sink);
  object.Serialize(archive);
  archive.Flush();
  return sink.Bytes();
}

void CheckRoundTrip(const package::CZIPFile& member) {
  package::CZIPFile copy;
  copy.data = member.data;
  copy.info = member.info;
  std::string bytes = Stored(copy);
  package::MemorySource source(bytes);
  Archive archive(source);
  package::CZIPFile back;
  back.Serialize(archive);
  Check(back.data == member.data);
  Check(back.info == member.info);
  Check(archive.Remaining() == 0);
}

void ReadAsPackage(std::string_view bytes) {
  package::MemorySource source(bytes);
  Archive archive(source);
  try {
    if (archive.ReadU16() != package::CCopyList::kPackageFormat) return;
    std::uint16_t count = archive.ReadU16();
    package::CZIPFile member;
    for (std::uint16_t i = 0; i < count; ++i) {
      member.Reset();
      member.Serialize(archive);
      Check(member.StoredSize() <= bytes.size());
      CheckRoundTrip(member);
    }
  } catch (const ArchiveException& e) {
    Check(e.cause == ArchiveException::kEndOfFile || e.cause == ArchiveException::kBadFormat);
  }
}

void ReadAsCopiedList(std::string_view bytes) {
  package::MemorySource source(bytes);
  Archive archive(source);
  package::CCopiedDataList list;
  try {
    list.Serialize(archive);
  } catch (const ArchiveException&) {
    Check(list.Records().size() <= static_cast<std::size_t>(list.count));
    return;
  }
  Check(list.Records().size() == static_cast<std::size_t>(list.count));
}

}  // namespace

// 8-bit strings convert through the machine's code page: give the process a
// machine of its own instead of the user's default one.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::SelectMachine(fuzz::MakeThrowawayRoot("package-fuzz"));
  if (platform::PrepareMachine()) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ReadAsPackage(bytes);
  ReadAsCopiedList(bytes);
  return 0;
}
