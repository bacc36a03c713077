// zentris-pack verify PACKAGE: reads the whole package, expands every member
// and checks it against its description; any fault fails.
#include <iostream>

#include "common/command_table.h"
#include "common/counted.h"
#include "package_reading.h"
#include "platform/szdd.h"
#include "platform/text.h"

namespace pack {
namespace {

// Counts what the expansion writes without keeping it.
class CountingWriter : public platform::szdd::ByteWriter {
 public:
  bool Write(const void*, std::size_t size) override {
    written += size;
    return true;
  }
  std::uint64_t written = 0;
};

// The faults of one member, empty when it is sound.
std::string MemberFault(const package::CZIPFile& member) {
  const package::CFileInfo& info = member.info;
  if (info.section.empty()) return "the section is empty";
  if (info.kind == 0 && info.fileName.empty()) return "a member of kind 0 without a name";
  if (!package::IsContainedFileName(info.fileName)) return "the name leaves the destination directory";
  std::uint64_t expanded = member.data.size();
  platform::szdd::Header header;
  switch (platform::szdd::ParseHeader(member.data, header)) {
    case platform::szdd::HeaderKind::kUnknownMode:
      return "SZDD data of an unknown compression mode";
    case platform::szdd::HeaderKind::kSzdd: {
      platform::szdd::MemoryReader reader(
          std::span<const std::uint8_t>(member.data).subspan(platform::szdd::kHeaderSize));
      CountingWriter writer;
      auto result = platform::szdd::ExpandData(reader, header.length, writer);
      if (result.status != platform::szdd::ExpandStatus::kDone)
        return "the compressed data ends after " + std::to_string(result.written) + " of " +
               std::to_string(header.length) + " bytes";
      expanded = result.written;
      break;
    }
    case platform::szdd::HeaderKind::kNotSzdd:
      break;
  }
  if (expanded != static_cast<std::uint32_t>(info.size))
    return "expands to " + std::to_string(expanded) + " bytes, the description says " +
           std::to_string(info.size);
  return {};
}

int RunVerify(const std::vector<std::string>& args) {
  int faults = 0;
  ReadOutcome outcome =
      ReadPackageFile(args[0], [&](std::uint32_t index, const package::CZIPFile& member) {
        std::string fault = MemberFault(member);
        if (fault.empty()) return;
        ++faults;
        std::cerr << "zentris-pack: " << args[0] << ": member " << index << " ("
                  << platform::WideToUtf8(member.info.fileName) << "): " << fault << "\n";
      });
  if (!outcome.ok) {
    std::cerr << "zentris-pack: " << args[0] << ": " << outcome.error << "\n";
    return 1;
  }
  if (outcome.bytesAfterLast) {
    std::cerr << "zentris-pack: " << args[0] << ": " << outcome.bytesAfterLast
              << " bytes after the last member\n";
    ++faults;
  }
  if (faults) return 1;
  std::cout << args[0] << ": " << zentris::Counted(outcome.membersRead, "member") << ", all sound\n";
  return 0;
}

const zentris::CommandRegistration registration{
    "verify", "Reads and expands every member of a package; fails on any fault",
    zentris::WithOperands({{"PACKAGE", "The package to verify"}}, RunVerify)};

}  // namespace
}  // namespace pack
