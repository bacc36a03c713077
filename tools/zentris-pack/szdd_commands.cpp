// zentris-pack compress IN OUT and expand IN OUT: the SZDD format of
// compress.exe, streamed from file to file.
#include <filesystem>
#include <iostream>

#include "common/command_table.h"
#include "host_file.h"
#include "platform/szdd.h"

namespace pack {
namespace {

// compress.exe names its output "NAME.EX_" and records the character that
// the underscore replaced.
std::uint8_t MissingCharacter(const std::string& in, const std::string& out) {
  std::string inName = std::filesystem::path(in).filename().string();
  std::string outName = std::filesystem::path(out).filename().string();
  if (outName.empty() || outName.back() != '_' || inName.size() != outName.size()) return 0;
  return static_cast<std::uint8_t>(inName.back());
}

// Runs a conversion from IN to OUT (args: IN, OUT); OUT is removed when it fails.
template <typename Conversion>
int Convert(const std::vector<std::string>& args, Conversion convert) {
  HostFile in(args[0], "rb");
  if (!in.IsOpen()) {
    std::cerr << "zentris-pack: " << args[0] << ": " << in.Error() << "\n";
    return 1;
  }
  HostFile out(args[1], "wb");
  if (!out.IsOpen()) {
    std::cerr << "zentris-pack: " << args[1] << ": " << out.Error() << "\n";
    return 1;
  }
  std::string error = convert(in, out);
  if (error.empty() && !out.Close()) error = args[1] + ": " + out.Error();
  if (error.empty()) return 0;
  std::cerr << "zentris-pack: " << error << "\n";
  out.Close();
  std::error_code ignored;
  std::filesystem::remove(args[1], ignored);
  return 1;
}

int RunCompress(const std::vector<std::string>& args) {
  return Convert(args, [&](HostFile& in, HostFile& out) -> std::string {
    HostReader reader(in);
    HostWriter writer(out);
    switch (platform::szdd::Compress(reader, in.Size(), writer, MissingCharacter(args[0], args[1]))) {
      case platform::szdd::CompressStatus::kDone:
        return {};
      case platform::szdd::CompressStatus::kReadError:
        return args[0] + ": " + in.Error();
      case platform::szdd::CompressStatus::kWriteError:
        return args[1] + ": " + out.Error();
      case platform::szdd::CompressStatus::kLengthMismatch:
        return args[0] + ": changed while it was read";
      case platform::szdd::CompressStatus::kTooLarge:
        break;
    }
    return args[0] + ": too large for the SZDD format (4 GB at most)";
  });
}

// A file that is not SZDD is copied unchanged, as the LZ expansion does.
std::string CopyRest(HostFile& in, HostFile& out) {
  char buffer[64 * 1024];
  std::size_t got = 0;
  do {
    if (!in.Read(buffer, sizeof buffer, got)) return in.Path() + ": " + in.Error();
    if (!out.Write(buffer, got)) return out.Path() + ": " + out.Error();
  } while (got > 0);
  return {};
}

int RunExpand(const std::vector<std::string>& args) {
  return Convert(args, [&](HostFile& in, HostFile& out) -> std::string {
    std::uint8_t headerBytes[platform::szdd::kHeaderSize];
    std::size_t got = 0;
    if (!in.Read(headerBytes, sizeof headerBytes, got)) return args[0] + ": " + in.Error();
    platform::szdd::Header header;
    switch (platform::szdd::ParseHeader(std::span<const std::uint8_t>(headerBytes, got), header)) {
      case platform::szdd::HeaderKind::kNotSzdd:
        if (!out.Write(headerBytes, got)) return args[1] + ": " + out.Error();
        return CopyRest(in, out);
      case platform::szdd::HeaderKind::kUnknownMode:
        return args[0] + ": SZDD data of an unknown compression mode";
      case platform::szdd::HeaderKind::kSzdd:
        break;
    }
    HostReader reader(in);
    HostWriter writer(out);
    auto result = platform::szdd::ExpandData(reader, header.length, writer);
    switch (result.status) {
      case platform::szdd::ExpandStatus::kDone:
        return {};
      case platform::szdd::ExpandStatus::kTruncated:
        return args[0] + ": the compressed data ends after " + std::to_string(result.written) +
               " of " + std::to_string(header.length) + " bytes";
      case platform::szdd::ExpandStatus::kReadError:
        return args[0] + ": " + in.Error();
      case platform::szdd::ExpandStatus::kWriteError:
        return args[1] + ": " + out.Error();
      default:
        break;
    }
    return args[0] + ": not expandable";
  });
}

const zentris::CommandRegistration compressRegistration{
    "compress", "SZDD-compresses a file",
    zentris::WithOperands({{"IN", "The file to compress"}, {"OUT", "The compressed file to write"}}, RunCompress)};
const zentris::CommandRegistration expandRegistration{
    "expand", "Expands an SZDD file (any other file is copied)",
    zentris::WithOperands({{"IN", "The file to expand"}, {"OUT", "The expanded file to write"}}, RunExpand)};

}  // namespace
}  // namespace pack
