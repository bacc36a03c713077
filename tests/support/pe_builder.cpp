#include "support/pe_builder.h"

#include <fstream>
#include <stdexcept>
#include <vector>

namespace zentris::test {
namespace {

constexpr std::uint32_t kFileAlignment = 0x200;
constexpr std::uint32_t kSectionAlignment = 0x1000;
constexpr std::uint32_t kResourceRva = 0x1000;
constexpr std::uint32_t kPeOffset = 0x40;

std::uint32_t AlignUp(std::uint32_t value, std::uint32_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// A growing little-endian byte buffer.
class Writer {
 public:
  void U16(std::uint16_t v) { Bytes(&v, 2); }
  void U32(std::uint32_t v) { Bytes(&v, 4); }
  void U64(std::uint64_t v) { Bytes(&v, 8); }
  void Bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) out_.push_back(static_cast<char>(p[i]));
  }
  void Text(const std::u16string& text) {  // NUL-terminated UTF-16
    for (char16_t c : text) U16(c);
    U16(0);
  }
  void Zeros(std::size_t count) { out_.append(count, '\0'); }
  void AlignTo(std::size_t alignment) {
    while (out_.size() % alignment) out_.push_back('\0');
  }
  void PatchU16(std::size_t at, std::uint16_t v) {
    out_[at] = static_cast<char>(v & 0xFF);
    out_[at + 1] = static_cast<char>(v >> 8);
  }
  std::size_t Size() const { return out_.size(); }
  std::string& Out() { return out_; }

 private:
  std::string out_;
};

// One node of a version block; text values are UTF-16 and counted in
// characters, an empty text is no value at all (the tables' own nodes).
struct Node {
  std::u16string key;
  bool text = false;
  std::string binary;
  std::u16string textValue;
  std::vector<Node> children;
};

void WriteNode(Writer& w, const Node& node) {
  w.AlignTo(4);
  std::size_t start = w.Size();
  w.U16(0);  // length, patched below
  std::size_t textLength = node.textValue.empty() ? 0 : node.textValue.size() + 1;
  w.U16(static_cast<std::uint16_t>(node.text ? textLength : node.binary.size()));
  w.U16(node.text ? 1 : 0);
  w.Text(node.key);
  w.AlignTo(4);
  if (node.text) {
    if (textLength) w.Text(node.textValue);
  } else {
    w.Bytes(node.binary.data(), node.binary.size());
  }
  for (const auto& child : node.children) WriteNode(w, child);
  w.PatchU16(start, static_cast<std::uint16_t>(w.Size() - start));
}

std::u16string DottedText(const std::array<std::uint16_t, 4>& v) {
  std::string s = std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) +
                  "." + std::to_string(v[3]);
  return std::u16string(s.begin(), s.end());
}

std::string FixedFileInfo(const PeVersion& version) {
  Writer w;
  const auto& f = version.fileVersion;
  const auto& p = version.productVersion;
  w.U32(0xFEEF04BD);
  w.U32(0x00010000);
  w.U32(std::uint32_t{f[0]} << 16 | f[1]);
  w.U32(std::uint32_t{f[2]} << 16 | f[3]);
  w.U32(std::uint32_t{p[0]} << 16 | p[1]);
  w.U32(std::uint32_t{p[2]} << 16 | p[3]);
  w.U32(0x3F);        // flags mask
  w.U32(0);           // flags
  w.U32(0x00040004);  // VOS_NT_WINDOWS32
  w.U32(2);           // VFT_DLL
  w.U32(0);
  w.U32(0);
  w.U32(0);
  return w.Out();
}

std::string VersionBlock(const PeVersion& version) {
  Node root{u"VS_VERSION_INFO", false, FixedFileInfo(version), {}, {}};
  Node table{u"040904b0", true, {}, {}, {}};
  table.children.push_back({u"FileVersion", true, {}, DottedText(version.fileVersion), {}});
  table.children.push_back({u"ProductVersion", true, {}, DottedText(version.productVersion), {}});
  Node strings{u"StringFileInfo", true, {}, {}, {table}};
  std::string translation = {'\x09', '\x04', '\xb0', '\x04'};
  Node vars{u"VarFileInfo", true, {}, {}, {{u"Translation", false, translation, {}, {}}}};
  root.children = {strings, vars};
  Writer w;
  WriteNode(w, root);
  return w.Out();
}

// The resource section: three directory levels (type 16, name 1, the
// language), one data entry, then the version block, all at kResourceRva.
std::string ResourceSection(const PeVersion& version) {
  Writer w;
  auto directory = [&w](std::uint16_t idEntries) {
    w.U32(0);
    w.U32(0);
    w.U16(0);
    w.U16(0);
    w.U16(0);
    w.U16(idEntries);
  };
  if (!version.withResource) {
    directory(0);
    return w.Out();
  }
  constexpr std::uint32_t kSubdirectory = 0x80000000u;
  directory(1);
  w.U32(16);
  w.U32(kSubdirectory | 0x18);
  directory(1);
  w.U32(1);
  w.U32(kSubdirectory | 0x30);
  directory(1);
  w.U32(version.language);
  w.U32(0x48);  // the data entry
  std::string block = VersionBlock(version);
  w.U32(kResourceRva + 0x58);
  w.U32(static_cast<std::uint32_t>(block.size()));
  w.U32(0);
  w.U32(0);
  if (w.Size() != 0x58) throw std::logic_error("resource directory layout");
  w.Bytes(block.data(), block.size());
  return w.Out();
}

}  // namespace

PeVersion PeWithVersion(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
  PeVersion v;
  v.fileVersion = {a, b, c, d};
  v.productVersion = v.fileVersion;
  return v;
}

std::string BuildVersionedPe(const PeVersion& version) {
  std::string rsrc = ResourceSection(version);
  auto rsrcSize = static_cast<std::uint32_t>(rsrc.size());
  const std::uint32_t headersSize = kFileAlignment;
  const bool plus = version.pe32Plus;
  Writer w;
  // DOS header: the signature and where the PE header is.
  w.Bytes("MZ", 2);
  w.Zeros(0x3C - 2);
  w.U32(kPeOffset);
  // PE signature and COFF file header.
  w.Bytes("PE\0\0", 4);
  w.U16(plus ? 0x8664 : 0x014C);
  w.U16(1);  // sections
  w.U32(0);
  w.U32(0);
  w.U32(0);
  w.U16(plus ? 240 : 224);  // optional header size, with 16 data directories
  w.U16(plus ? 0x2022 : 0x2102);  // executable DLL, 64-bit / 32-bit machine
  // Optional header.
  w.U16(plus ? 0x20B : 0x10B);
  w.U16(0);  // linker version
  w.U32(0);  // code size
  w.U32(AlignUp(rsrcSize, kFileAlignment));
  w.U32(0);
  w.U32(0);  // entry point: none
  w.U32(kResourceRva);  // base of code
  if (plus) {
    w.U64(0x180000000ull);
  } else {
    w.U32(kResourceRva);  // base of data
    w.U32(0x10000000);
  }
  w.U32(kSectionAlignment);
  w.U32(kFileAlignment);
  w.U16(6);  // OS version
  w.U16(0);
  w.U16(0);  // image version
  w.U16(0);
  w.U16(6);  // subsystem version
  w.U16(0);
  w.U32(0);
  w.U32(kResourceRva + AlignUp(rsrcSize, kSectionAlignment));  // image size
  w.U32(headersSize);
  w.U32(0);  // checksum
  w.U16(2);  // GUI subsystem
  w.U16(0x0140);  // dynamic base, NX compatible
  for (int i = 0; i < 4; ++i) plus ? w.U64(0x100000) : w.U32(0x100000);  // stack and heap
  w.U32(0);   // loader flags
  w.U32(16);  // data directories
  for (std::uint32_t i = 0; i < 16; ++i) {
    w.U32(i == 2 ? kResourceRva : 0);
    w.U32(i == 2 ? rsrcSize : 0);
  }
  // Section table: .rsrc.
  w.Bytes(".rsrc\0\0\0", 8);
  w.U32(rsrcSize);
  w.U32(kResourceRva);
  w.U32(AlignUp(rsrcSize, kFileAlignment));
  w.U32(headersSize);
  w.Zeros(12);
  w.U32(0x40000040);  // initialized data, readable
  if (w.Size() > headersSize) throw std::logic_error("PE headers too large");
  w.Zeros(headersSize - w.Size());
  w.Bytes(rsrc.data(), rsrc.size());
  w.AlignTo(kFileAlignment);
  return w.Out();
}

void WriteVersionedPe(const std::string& hostPath, const PeVersion& version) {
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  std::string bytes = BuildVersionedPe(version);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + hostPath);
}

}  // namespace zentris::test
