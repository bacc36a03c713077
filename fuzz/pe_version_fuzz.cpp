// The PE version reader on arbitrary bytes: as an image (from memory and,
// to compare, from a file), and as a version block queried whole and cut.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/pe_version.h"

namespace {

using platform::pe::Bytes;

const char16_t* const kSubBlocks[] = {
    u"\\",
    u"\\StringFileInfo\\040904b0\\FileVersion",
    u"\\StringFileInfo\\040904E4\\ProductVersion",
    u"\\VarFileInfo\\Translation",
    u"StringFileInfo\\\\040904b0\\",
};

volatile std::uint32_t sink;  // keeps the reads of each value

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// Every value found lies inside the block, and reading it is safe.
void QueryAll(std::span<const std::uint8_t> block) {
  for (const char16_t* subBlock : kSubBlocks) {
    auto value = platform::pe::FindBlockValue(block, subBlock);
    if (!value) continue;
    Check(value->size > 0 && value->offset <= block.size() &&
          value->size <= block.size() - value->offset);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < value->size; ++i) sum += block[value->offset + i];
    sink = sum;
  }
  if (auto info = platform::pe::FixedFileInfoOf(block)) {
    Check(platform::pe::FileVersionText(*info).size() <= 23);
  }
}

// Copies into buffers of exactly the given size, as GetFileVersionInfo does
// for a short buffer, and queries the copy within its own length word.
void QueryCopies(const Bytes& block) {
  for (std::size_t capacity : {block.size(), block.size() / 2, std::size_t{92}, std::size_t{6}}) {
    std::vector<std::uint8_t> buffer(capacity);
    std::size_t copied = platform::pe::CopyVersionBlock(block, buffer.data(), capacity);
    if (copied == 0) continue;
    std::size_t length = platform::pe::BlockLength(buffer.data());
    Check(length <= copied);
    QueryAll({buffer.data(), length});
  }
}

const std::string& ScratchFile() {
  static const std::string path = [] {
    std::string pattern = "/tmp/pe_version_fuzz-XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) std::abort();
    close(fd);
    static std::string removeAtExit = pattern;
    std::atexit([] { std::remove(removeAtExit.c_str()); });
    return pattern;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> input(data, size);
  auto block = platform::pe::VersionBlockOfImage(input);
  if (block) {
    Check(block->size() >= 6 && block->size() <= 0xFFFF);
    QueryAll(*block);
    QueryCopies(*block);
  }
  {
    std::ofstream out(ScratchFile(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  Check(platform::pe::VersionBlockOfFile(ScratchFile()) == block);
  QueryAll(input);
  return 0;
}
