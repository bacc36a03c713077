#include <mspack.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "szdd_anchors.h"

namespace zentris::anchors {
namespace {

// libmspack reads and writes through a table of functions; these serve one
// input held in memory and one output vector. The "file names" it passes to
// open are the addresses of these two objects.
struct MemoryFile {
  std::span<const std::uint8_t> input;
  std::size_t offset = 0;
  std::vector<std::uint8_t>* output = nullptr;
};

mspack_file* Open(mspack_system*, const char* name, int) {
  return reinterpret_cast<mspack_file*>(const_cast<char*>(name));
}
void Close(mspack_file*) {}

MemoryFile& File(mspack_file* file) { return *reinterpret_cast<MemoryFile*>(file); }

int Read(mspack_file* file, void* buffer, int bytes) {
  MemoryFile& f = File(file);
  std::size_t n = std::min(static_cast<std::size_t>(bytes), f.input.size() - f.offset);
  if (n > 0) std::memcpy(buffer, f.input.data() + f.offset, n);
  f.offset += n;
  return static_cast<int>(n);
}

int Write(mspack_file* file, void* buffer, int bytes) {
  MemoryFile& f = File(file);
  const auto* p = static_cast<const std::uint8_t*>(buffer);
  f.output->insert(f.output->end(), p, p + bytes);
  return bytes;
}

int Seek(mspack_file* file, off_t offset, int mode) {
  MemoryFile& f = File(file);
  off_t base = mode == MSPACK_SYS_SEEK_START ? 0
               : mode == MSPACK_SYS_SEEK_CUR ? static_cast<off_t>(f.offset)
                                             : static_cast<off_t>(f.input.size());
  off_t target = base + offset;
  if (target < 0 || target > static_cast<off_t>(f.input.size())) return 1;
  f.offset = static_cast<std::size_t>(target);
  return 0;
}

off_t Tell(mspack_file* file) { return static_cast<off_t>(File(file).offset); }
void Message(mspack_file*, const char*, ...) {}
void* Alloc(mspack_system*, std::size_t bytes) { return std::malloc(bytes); }
void Free(void* p) { std::free(p); }
void Copy(void* from, void* to, std::size_t bytes) { std::memcpy(to, from, bytes); }

}  // namespace

MspackResult MspackExpand(std::span<const std::uint8_t> file) {
  mspack_system system{Open, Close, Read, Write, Seek, Tell, Message, Alloc, Free, Copy, nullptr};
  MspackResult result;
  MemoryFile input{file, 0, nullptr};
  MemoryFile output{{}, 0, &result.bytes};
  msszdd_decompressor* decompressor = mspack_create_szdd_decompressor(&system);
  if (!decompressor) {
    result.error = MSPACK_ERR_NOMEMORY;
    return result;
  }
  result.error = decompressor->decompress(decompressor, reinterpret_cast<const char*>(&input),
                                          reinterpret_cast<const char*>(&output));
  mspack_destroy_szdd_decompressor(decompressor);
  return result;
}

}  // namespace zentris::anchors
