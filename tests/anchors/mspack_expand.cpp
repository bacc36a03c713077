#include <mspack.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "szdd_anchors.h"

namespace zentris::anchors {
namespace {

// libmspack reads and writes through a table of functions; these serve one
// input held in memory and one output buffer. The "file names" it passes to
// open are the addresses of these objects.
struct MemoryInput {
  std::span<const std::uint8_t> bytes;
  std::size_t offset = 0;
};

struct MemoryOutput {
  std::uint8_t* next;
  std::uint8_t* end;
};

mspack_file* Open(mspack_system*, const char* name, int) {
  return reinterpret_cast<mspack_file*>(const_cast<char*>(name));
}
void Close(mspack_file*) {}

MemoryInput& Input(mspack_file* file) { return *reinterpret_cast<MemoryInput*>(file); }
MemoryOutput& Output(mspack_file* file) { return *reinterpret_cast<MemoryOutput*>(file); }

int Read(mspack_file* file, void* buffer, int bytes) {
  MemoryInput& in = Input(file);
  std::size_t n = std::min(static_cast<std::size_t>(bytes), in.bytes.size() - in.offset);
  if (n > 0) std::memcpy(buffer, in.bytes.data() + in.offset, n);
  in.offset += n;
  return static_cast<int>(n);
}

int Write(mspack_file* file, void* buffer, int bytes) {
  MemoryOutput& out = Output(file);
  if (bytes > out.end - out.next) return -1;
  if (bytes == 1) {
    *out.next = *static_cast<const std::uint8_t*>(buffer);
  } else {
    std::memcpy(out.next, buffer, static_cast<std::size_t>(bytes));
  }
  out.next += bytes;
  return bytes;
}

int Seek(mspack_file* file, off_t offset, int mode) {
  MemoryInput& in = Input(file);
  off_t base = mode == MSPACK_SYS_SEEK_START ? 0
               : mode == MSPACK_SYS_SEEK_CUR ? static_cast<off_t>(in.offset)
                                             : static_cast<off_t>(in.bytes.size());
  off_t target = base + offset;
  if (target < 0 || target > static_cast<off_t>(in.bytes.size())) return 1;
  in.offset = static_cast<std::size_t>(target);
  return 0;
}

off_t Tell(mspack_file* file) { return static_cast<off_t>(Input(file).offset); }
void Message(mspack_file*, const char*, ...) {}
void* Alloc(mspack_system*, std::size_t bytes) { return std::malloc(bytes); }
void Free(void* p) { std::free(p); }
void Copy(void* from, void* to, std::size_t bytes) { std::memcpy(to, from, bytes); }

mspack_system system{Open, Close, Read, Write, Seek, Tell, Message, Alloc, Free, Copy, nullptr};

}  // namespace

MspackExpander::MspackExpander() : decompressor_(mspack_create_szdd_decompressor(&system)) {
  if (!decompressor_) throw std::bad_alloc();
}

MspackExpander::~MspackExpander() { mspack_destroy_szdd_decompressor(decompressor_); }

MspackExpander::Result MspackExpander::Expand(std::span<const std::uint8_t> file, std::span<std::uint8_t> output) {
  MemoryInput input{file, 0};
  MemoryOutput out{output.data(), output.data() + output.size()};
  int error = decompressor_->decompress(decompressor_, reinterpret_cast<const char*>(&input),
                                        reinterpret_cast<const char*>(&out));
  return {error, static_cast<std::size_t>(out.next - output.data())};
}

MspackResult MspackExpand(std::span<const std::uint8_t> file) {
  // Room for all the data can make, 18 bytes from each 17 bits: libmspack
  // expands every token, even past the length in the header.
  MspackResult result;
  result.bytes.resize(file.size() * 9);
  MspackExpander expander;
  MspackExpander::Result expanded = expander.Expand(file, result.bytes);
  result.error = expanded.error;
  result.bytes.resize(expanded.written);
  return result;
}

}  // namespace zentris::anchors
