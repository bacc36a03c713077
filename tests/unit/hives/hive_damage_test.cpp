// Hive files that are missing, foreign, cut short or crafted: each restore
// fails with its status, without a crash, a hang or a huge allocation, and
// leaves the registry as it was.
#include <gtest/gtest.h>
#include <hivex.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "machine_admin/hive_reader.h"
#include "machine_admin/hive_writer.h"
#include "machine_admin/registry_tree.h"
#include "platform/privilege.h"
#include "platform/registry.h"
#include "platform/unique_handle.h"
#include "support/hive_files.h"
#include "support/registry_helpers.h"
#include "support/temp_machine.h"

namespace platform::posix {
namespace {

using zentris::test::TempDirectory;
using zentris::test::TempMachine;

// A hive made by hivexsh: root -> A (a string value) -> B (a DWORD value),
// and root -> C, with the file offsets of their key cells.
struct Sample {
  std::string bytes;
  std::size_t root = 0, a = 0, b = 0, c = 0;
};

std::size_t Child(hive_h* h, std::size_t node, const char* name) {
  std::size_t child = hivex_node_get_child(h, node, name);
  if (!child) throw std::runtime_error(std::string("no key ") + name);
  return child;
}

const Sample& MadeSample() {
  static const Sample sample = [] {
    TempDirectory dir;
    std::string path = dir.Path() + "/sample.hiv";
    zentris::test::MakeHiveFile(path,
                                "add A\nadd C\ncd A\nsetval 1\nText\nstring:a longer text value\n"
                                "add B\ncd B\nsetval 1\nNumber\ndword:0x1234\n");
    Sample s;
    s.bytes = TempMachine::ReadFile(path);
    hive_h* h = hivex_open(path.c_str(), 0);
    if (!h) throw std::runtime_error("hivex cannot open the sample");
    s.root = hivex_root(h);
    s.a = Child(h, s.root, "A");
    s.b = Child(h, s.a, "B");
    s.c = Child(h, s.root, "C");
    hivex_close(h);
    return s;
  }();
  return sample;
}

std::uint32_t U32(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
  return v;
}
void PutU32(std::string& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
}
void PutU16(std::string& bytes, std::size_t at, std::uint16_t v) {
  bytes[at] = static_cast<char>(v);
  bytes[at + 1] = static_cast<char>(v >> 8);
}

// Fields of a key cell, counted from the cell's size field.
constexpr std::size_t kSubkeyCount = 0x18, kSubkeyList = 0x20, kValueCount = 0x28, kValueList = 0x2C;
// Cell offsets inside the file count from the first bin.
constexpr std::size_t kBins = 0x1000;
std::size_t Cell(const std::string& bytes, std::size_t field) { return kBins + U32(bytes, field); }

// A machine with a key full of contents to restore into, the restore
// privilege enabled.
class HiveDamage : public ::testing::Test {
 protected:
  HiveDamage() {
    EXPECT_EQ(RegCreateKeyEx(HkeyLocalMachine(), u"Software\\Target\\Kept", u"", kRegOptionNonVolatile, kKeyAllAccess,
                             kept_.Receive(), nullptr),
              kSuccess);
    const std::uint8_t data[] = {1, 2, 3, 4};
    EXPECT_EQ(RegSetValueEx(kept_.Get(), u"Marker", kRegDword, data, sizeof data), kSuccess);
    EXPECT_EQ(RegOpenKeyEx(HkeyLocalMachine(), u"Software\\Target", 0, kKeyAllAccess, target_.Receive()), kSuccess);
    UniqueToken token;
    Luid restore;
    EXPECT_TRUE(OpenProcessToken(kTokenAdjustPrivileges, token.Receive()));
    EXPECT_TRUE(LookupPrivilegeValue(u"", u"SeRestorePrivilege", &restore));
    LuidAndAttributes enable{restore, kSePrivilegeEnabled};
    EXPECT_TRUE(AdjustTokenPrivileges(token.Get(), false, {&enable, 1}));
    before_ = Contents();
  }

  posix::RegistryTree Contents() {
    posix::RegistryTree tree;
    EXPECT_EQ(posix::ReadRegistryTree(target_.Get(), &tree), kSuccess);
    return tree;
  }

  // Restores the bytes as a hive file, which must fail and leave the key as
  // it was.
  Status RestoreBytes(const std::string& bytes) {
    TempMachine::WriteFile(machine_.Host(u"C:\\Temp\\bad.hiv"), bytes);
    Status status = RegRestoreKey(target_.Get(), u"C:\\Temp\\bad.hiv", 0);
    EXPECT_EQ(Contents(), before_);
    return status;
  }

  TempMachine machine_;
  UniqueKey target_;
  UniqueKey kept_;
  posix::RegistryTree before_;
};

TEST_F(HiveDamage, SampleItselfRestores) {
  TempMachine::WriteFile(machine_.Host(u"C:\\Temp\\good.hiv"), MadeSample().bytes);
  ASSERT_EQ(RegRestoreKey(target_.Get(), u"C:\\Temp\\good.hiv", 0), kSuccess);
  posix::RegistryTree after = Contents();
  ASSERT_EQ(after.subkeys.size(), 2u);
  EXPECT_EQ(after.subkeys[0].name, u"A");
  EXPECT_EQ(after.subkeys[1].name, u"C");
}

TEST_F(HiveDamage, MissingOrUnreadableFiles) {
  EXPECT_EQ(RegRestoreKey(target_.Get(), u"C:\\Temp\\none.hiv", 0), kFileNotFound);
  EXPECT_EQ(RegRestoreKey(target_.Get(), u"C:\\NoSuchDir\\none.hiv", 0), kPathNotFound);
  EXPECT_EQ(RegRestoreKey(target_.Get(), u"C:\\Temp", 0), kAccessDenied);
  EXPECT_EQ(RegRestoreKey(target_.Get(), u"Q:\\x.hiv", 0), kPathNotFound);
}

TEST_F(HiveDamage, ForeignFilesAreNoHives) {
  for (const std::string& bytes :
       {std::string(), std::string("reg"), std::string("REGEDIT4\r\n"),
        std::string("Windows Registry Editor Version 5.00\r\n"), "hbin" + MadeSample().bytes.substr(4)}) {
    EXPECT_EQ(RestoreBytes(bytes), kNotRegistryFile) << bytes.substr(0, 12);
  }
}

TEST_F(HiveDamage, TruncatedHivesAreCorrupt) {
  const std::string& whole = MadeSample().bytes;
  for (std::size_t length : {std::size_t{4}, std::size_t{0x1FC}, std::size_t{0x1000},
                             std::size_t{0x1020}, std::size_t{0x1800}, std::size_t{0x2000},
                             std::size_t{0x2100}, whole.size() - 1}) {
    EXPECT_EQ(RestoreBytes(whole.substr(0, length)), kRegistryCorrupt) << "cut at " << length;
  }
}

TEST_F(HiveDamage, CraftedStructuresAreCorrupt) {
  struct Case {
    const char* what;
    std::function<void(std::string&, const Sample&)> craft;
  };
  const Case cases[] = {
      {"a key that lists itself as its subkey",
       [](std::string& f, const Sample& s) {
         PutU32(f, s.b + kSubkeyCount, 1);
         PutU32(f, s.b + kSubkeyList, U32(f, s.a + kSubkeyList));  // A's list names B
       }},
      {"a key that lists the root as its subkey",
       [](std::string& f, const Sample& s) {
         std::size_t list = Cell(f, s.a + kSubkeyList);
         PutU32(f, list + 8, static_cast<std::uint32_t>(s.root - kBins));
       }},
      {"one key listed twice",
       [](std::string& f, const Sample& s) {
         std::size_t list = Cell(f, s.root + kSubkeyList);  // entries A and C
         PutU32(f, list + 16, U32(f, list + 8));
       }},
      {"two values sharing one cell",
       [](std::string& f, const Sample& s) {
         PutU32(f, s.b + kValueCount, 2);
         PutU32(f, s.b + kValueList, U32(f, s.a + kValueList));  // too short for 2: or shared
         std::size_t list = Cell(f, s.b + kValueList);
         PutU32(f, list + 8, U32(f, list + 4));
       }},
      {"a huge subkey count", [](std::string& f, const Sample& s) { PutU32(f, s.root + kSubkeyCount, 0xFFFFFFFF); }},
      {"a huge count in the subkey list",
       [](std::string& f, const Sample& s) { PutU16(f, Cell(f, s.root + kSubkeyList) + 6, 0xFFFF); }},
      {"a huge value count", [](std::string& f, const Sample& s) { PutU32(f, s.a + kValueCount, 0x7FFFFFFF); }},
      {"a huge value length",
       [](std::string& f, const Sample& s) {
         std::size_t value = Cell(f, Cell(f, s.a + kValueList) + 4);
         PutU32(f, value + 8, 0x7FFFFFF0);
       }},
      {"a subkey list that is an index of itself",
       [](std::string& f, const Sample& s) {
         std::size_t list = Cell(f, s.root + kSubkeyList);
         f[list + 4] = 'r';
         f[list + 5] = 'i';
         PutU32(f, list + 8, U32(f, s.root + kSubkeyList));
         PutU32(f, list + 12, U32(f, s.root + kSubkeyList));
       }},
      {"a subkey pointing outside the file",
       [](std::string& f, const Sample& s) { PutU32(f, Cell(f, s.root + kSubkeyList) + 8, 0x7FFFFF00); }},
      {"a subkey pointing into the middle of a cell",
       [](std::string& f, const Sample& s) {
         PutU32(f, Cell(f, s.root + kSubkeyList) + 8, static_cast<std::uint32_t>(s.a - kBins + 6));
       }},
      {"the root pointing outside the bins", [](std::string& f, const Sample&) {
         PutU32(f, 0x24, 0x00FFFFF0);
         // Keep the base block's checksum right, so only the pointer is wrong.
         std::uint32_t sum = 0;
         for (std::size_t at = 0; at < 0x1FC; at += 4) sum ^= U32(f, at);
         PutU32(f, 0x1FC, sum);
       }},
  };
  for (const auto& c : cases) {
    std::string bytes = MadeSample().bytes;
    c.craft(bytes, MadeSample());
    EXPECT_EQ(RestoreBytes(bytes), kRegistryCorrupt) << c.what;
  }
}

TEST(HiveDepth, NestingIsBoundedAsWindowsBoundsIt) {
  auto chain = [](int depth) {
    RegistryTree root{u"$$$PROTO.HIV", {}, {}};
    RegistryTree* at = &root;
    for (int i = 0; i < depth; ++i) {
      at->subkeys.push_back({u"k", {}, {}});
      at = &at->subkeys.back();
    }
    return root;
  };
  TempDirectory dir;
  RegistryTree read;
  ASSERT_EQ(WriteHiveFile(dir.Path() + "/deepest.hiv", chain(kMaxHiveDepth)), kSuccess);
  EXPECT_EQ(ReadHiveFile(dir.Path() + "/deepest.hiv", &read), kSuccess);
  ASSERT_EQ(WriteHiveFile(dir.Path() + "/too-deep.hiv", chain(kMaxHiveDepth + 1)), kSuccess);
  EXPECT_EQ(ReadHiveFile(dir.Path() + "/too-deep.hiv", &read), kRegistryCorrupt);
}

}  // namespace
}  // namespace platform::posix
