// The reading of two machines for a comparison: what each side holds is
// what reading that machine alone gives, even where the host holds names
// that Windows folds together.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "machine_admin/machine_content.h"
#include "machine_admin/machine_diff.h"
#include "platform/text.h"
#include "support/temp_machine.h"

namespace {

namespace copy = platform::posix::machine_copy;
using zentris::test::TempDirectory;
using zentris::test::TempMachine;

// A host folder may hold "name.dll" beside "NAME.DLL", one Windows name:
// each side keeps the one its walk met first, with that file's own size and
// bytes, as a reading of that machine alone does; a copy compares equal.
TEST(MachineComparison, HostNamesFoldingTogetherGiveOneFileOfTheirOwn) {
  TempMachine machine;
  const std::string folder = machine.Root() + "/drives/c/Temp";
  constexpr int kPairs = 50;
  for (int i = 0; i < kPairs; ++i) {
    std::string name = "twice" + std::to_string(i) + ".dll";
    TempMachine::WriteFile(folder + "/" + name, "lower " + std::to_string(i));
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    TempMachine::WriteFile(folder + "/" + upper, "UPPER, longer " + std::to_string(i));
  }
  TempDirectory work;
  const std::string other = work.Path() + "/other";
  std::filesystem::copy(machine.Root(), other, std::filesystem::copy_options::recursive);

  copy::MachineContent from, to;
  ASSERT_TRUE(copy::ReadMachinesToCompare(machine.Root(), copy::ServiceReading::kLive, from, other,
                                          copy::ServiceReading::kLive, to));
  for (const auto& [root, compared] : {std::pair{machine.Root(), &from}, std::pair{other, &to}}) {
    copy::MachineContent alone;
    ASSERT_TRUE(copy::ReadMachineContent(root, copy::ServiceReading::kLive, alone));
    for (int i = 0; i < kPairs; ++i) {
      std::u16string key =
          platform::UpperCase(machine.TempDir() + u"\\twice" + platform::Utf8ToWide(std::to_string(i)) + u".dll");
      const copy::FileEntry& read = compared->files.at(key);
      const copy::FileEntry& expected = alone.files.at(key);
      EXPECT_EQ(platform::WideToUtf8(read.path), platform::WideToUtf8(expected.path)) << root;
      EXPECT_EQ(read.size, expected.size) << platform::WideToUtf8(read.path);
      EXPECT_EQ(read.sha256, expected.sha256) << platform::WideToUtf8(read.path);
    }
  }
  EXPECT_TRUE(copy::CompareMachines(from, to).files.empty());
}

}  // namespace
