#include "machine_admin/empty_hive.h"

#include <time.h>

#include <array>
#include <cstring>

#include "../../common/little_endian.h"

namespace platform::posix {
namespace {

constexpr std::size_t kBaseBlockSize = 0x1000;
constexpr std::size_t kBinSize = 0x1000;
constexpr std::uint32_t kNoCell = 0xFFFFFFFF;
// Cell offsets count from the first hive bin.
constexpr std::uint32_t kRootCell = 0x20;
constexpr std::uint32_t kRootCellSize = 0x60;
constexpr std::uint32_t kSecurityCell = kRootCell + kRootCellSize;
// The name Windows gives the root key of a hive it writes.
constexpr char kRootName[] = "$$$PROTO.HIV";

class Writer {
 public:
  explicit Writer(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  void U16(std::size_t at, std::uint16_t v) { Put(at, v, 2); }
  void U32(std::size_t at, std::uint32_t v) { Put(at, v, 4); }
  void U64(std::size_t at, std::uint64_t v) { Put(at, v, 8); }
  void Bytes(std::size_t at, const void* data, std::size_t size) {
    std::memcpy(bytes_.data() + at, data, size);
  }

 private:
  void Put(std::size_t at, std::uint64_t v, int size) {
    for (int i = 0; i < size; ++i) bytes_[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
  std::vector<std::uint8_t>& bytes_;
};

// A self-relative security descriptor: owner Administrators, group SYSTEM,
// full control for SYSTEM and Administrators and read for Everyone, all
// inherited by subkeys.
std::vector<std::uint8_t> DefaultSecurityDescriptor() {
  const std::array<std::uint8_t, 12> system{1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
  const std::array<std::uint8_t, 16> administrators{1, 2, 0, 0, 0, 0, 0, 5,
                                                    32, 0, 0, 0, 0x20, 2, 0, 0};
  const std::array<std::uint8_t, 12> everyone{1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
  struct Ace {
    std::uint32_t mask;
    const std::uint8_t* sid;
    std::size_t sidSize;
  };
  const Ace aces[] = {{0x000F003F, system.data(), system.size()},
                      {0x000F003F, administrators.data(), administrators.size()},
                      {0x00020019, everyone.data(), everyone.size()}};

  std::vector<std::uint8_t> acl(8);
  for (const auto& ace : aces) {
    std::size_t at = acl.size();
    acl.resize(at + 8 + ace.sidSize);
    Writer w(acl);
    acl[at] = 0;     // ACCESS_ALLOWED_ACE_TYPE
    acl[at + 1] = 2; // CONTAINER_INHERIT_ACE
    w.U16(at + 2, static_cast<std::uint16_t>(8 + ace.sidSize));
    w.U32(at + 4, ace.mask);
    w.Bytes(at + 8, ace.sid, ace.sidSize);
  }
  Writer(acl).U16(2, static_cast<std::uint16_t>(acl.size()));
  Writer(acl).U16(4, static_cast<std::uint16_t>(std::size(aces)));
  acl[0] = 2;  // ACL_REVISION

  std::vector<std::uint8_t> sd(20);
  sd.insert(sd.end(), acl.begin(), acl.end());
  std::uint32_t owner = static_cast<std::uint32_t>(sd.size());
  sd.insert(sd.end(), administrators.begin(), administrators.end());
  std::uint32_t group = static_cast<std::uint32_t>(sd.size());
  sd.insert(sd.end(), system.begin(), system.end());
  Writer w(sd);
  sd[0] = 1;           // revision
  w.U16(2, 0x8004);    // self-relative, DACL present
  w.U32(4, owner);
  w.U32(8, group);
  w.U32(12, 0);        // no SACL
  w.U32(16, 20);       // the DACL follows the header
  return sd;
}

// XOR of the first 127 double words, with 0 and all-ones moved aside.
std::uint32_t BaseBlockChecksum(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t sum = 0;
  for (std::size_t at = 0; at < 0x1FC; at += 4) sum ^= pe::ReadU32(bytes.data() + at);
  if (sum == 0xFFFFFFFF) return 0xFFFFFFFE;
  if (sum == 0) return 1;
  return sum;
}

}  // namespace

std::uint64_t FiletimeNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  constexpr std::uint64_t kUnixEpochAsFiletime = 116444736000000000ULL;
  return kUnixEpochAsFiletime + static_cast<std::uint64_t>(now.tv_sec) * 10000000ULL +
         static_cast<std::uint64_t>(now.tv_nsec) / 100;
}

std::vector<std::uint8_t> EmptyHive(std::uint64_t filetime) {
  std::vector<std::uint8_t> bytes(kBaseBlockSize + kBinSize, 0);
  Writer w(bytes);

  // Base block: signature, both sequence numbers equal (a clean file),
  // version 1.3, a primary file in direct memory load format.
  w.Bytes(0x00, "regf", 4);
  w.U32(0x04, 1);
  w.U32(0x08, 1);
  w.U64(0x0C, filetime);
  w.U32(0x14, 1);
  w.U32(0x18, 3);
  w.U32(0x1C, 0);
  w.U32(0x20, 1);
  w.U32(0x24, kRootCell);
  w.U32(0x28, static_cast<std::uint32_t>(kBinSize));
  w.U32(0x2C, 1);

  const std::size_t bin = kBaseBlockSize;
  w.Bytes(bin + 0x00, "hbin", 4);
  w.U32(bin + 0x04, 0);
  w.U32(bin + 0x08, static_cast<std::uint32_t>(kBinSize));
  w.U64(bin + 0x14, filetime);

  // Root key: allocated cells carry their size negated.
  const std::size_t nk = bin + kRootCell;
  const std::size_t nameLength = std::strlen(kRootName);
  w.U32(nk + 0x00, static_cast<std::uint32_t>(-static_cast<std::int32_t>(kRootCellSize)));
  w.Bytes(nk + 0x04, "nk", 2);
  w.U16(nk + 0x06, 0x002C);  // hive entry, not deletable, name in 8-bit form
  w.U64(nk + 0x08, filetime);
  w.U32(nk + 0x14, 0);  // parent: none for the root
  w.U32(nk + 0x18, 0);  // subkeys
  w.U32(nk + 0x1C, 0);  // volatile subkeys
  w.U32(nk + 0x20, kNoCell);
  w.U32(nk + 0x24, kNoCell);
  w.U32(nk + 0x28, 0);  // values
  w.U32(nk + 0x2C, kNoCell);
  w.U32(nk + 0x30, kSecurityCell);
  w.U32(nk + 0x34, kNoCell);  // no class name
  w.U16(nk + 0x4C, static_cast<std::uint16_t>(nameLength));
  w.U16(nk + 0x4E, 0);
  w.Bytes(nk + 0x50, kRootName, nameLength);

  // Security cell: the only one, so it links to itself both ways.
  const std::vector<std::uint8_t> sd = DefaultSecurityDescriptor();
  const std::size_t sk = bin + kSecurityCell;
  const std::uint32_t skSize = static_cast<std::uint32_t>((0x18 + sd.size() + 7) & ~std::size_t{7});
  w.U32(sk + 0x00, static_cast<std::uint32_t>(-static_cast<std::int32_t>(skSize)));
  w.Bytes(sk + 0x04, "sk", 2);
  w.U32(sk + 0x08, kSecurityCell);
  w.U32(sk + 0x0C, kSecurityCell);
  w.U32(sk + 0x10, 1);  // referenced by the root
  w.U32(sk + 0x14, static_cast<std::uint32_t>(sd.size()));
  w.Bytes(sk + 0x18, sd.data(), sd.size());

  // The rest of the bin is one free cell.
  const std::uint32_t freeCell = kSecurityCell + skSize;
  w.U32(bin + freeCell, static_cast<std::uint32_t>(kBinSize) - freeCell);

  w.U32(0x1FC, BaseBlockChecksum(bytes));
  return bytes;
}

}  // namespace platform::posix
