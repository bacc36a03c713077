// A tree at every limit of the registry (a key name of 256 characters, a
// value name of 16,383, a key 512 levels below HKEY_LOCAL_MACHINE) goes
// through reg export and import, save and restore; reg add refuses what lies
// past the limits with the system's message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine_tool.h"
#include "support/run_program.h"
#include "support/temp_machine.h"

namespace {

using zentris::test::Tool;
using zentris::test::TempDirectory;
using zentris::test::TempMachine;

// HKLM\Software\Limits lies two levels below HKEY_LOCAL_MACHINE.
const std::string kBase = "HKLM\\Software\\Limits";

std::string Chain(int levels) {
  std::string path;
  for (int i = 0; i < levels; ++i) path += "\\d";
  return path;
}

void FillAtTheLimits(const std::string& root, const std::string& key) {
  const std::vector<std::vector<std::string>> adds = {
      {"reg", "add", key + "\\" + std::string(256, 'K'), "/v", std::string(16383, 'V'), "/d", "long names"},
      {"reg", "add", key + Chain(512 - 3), "/v", "Deepest", "/t", "REG_DWORD", "/d", "512"},
  };
  for (const auto& add : adds) {
    auto added = Tool(root, add);
    ASSERT_EQ(added.exitCode, 0) << added.err;
  }
}

TEST(RegLimits, ATreeAtEveryLimitExportsImportsSavesAndRestores) {
  TempMachine machine;
  TempDirectory files;
  const std::string saved = kBase + "\\Saved";
  FillAtTheLimits(machine.Root(), saved);
  auto before = Tool(machine.Root(), {"reg", "query", saved, "/s"});
  ASSERT_EQ(before.exitCode, 0) << before.err;
  ASSERT_NE(before.out.find("Deepest    REG_DWORD    0x200"), std::string::npos);

  const std::string file = files.Path() + "/limits.reg";
  auto exported = Tool(machine.Root(), {"reg", "export", saved, file});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  TempDirectory fresh;
  auto imported = Tool(fresh.Path(), {"reg", "import", file});
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  EXPECT_EQ(Tool(fresh.Path(), {"reg", "query", saved, "/s"}).out, before.out);

  auto hive = Tool(machine.Root(), {"reg", "save", saved, "C:\\Temp\\limits.hiv"});
  ASSERT_EQ(hive.exitCode, 0) << hive.err;
  const std::string restored = kBase + "\\Restored";
  ASSERT_EQ(Tool(machine.Root(), {"reg", "add", restored}).exitCode, 0);
  auto back = Tool(machine.Root(), {"reg", "restore", restored, "C:\\Temp\\limits.hiv"});
  ASSERT_EQ(back.exitCode, 0) << back.err;
  auto after = Tool(machine.Root(), {"reg", "query", restored, "/s"});
  std::string expected = before.out;
  for (std::size_t at = 0; (at = expected.find("\\Saved", at)) != std::string::npos;) {
    expected.replace(at, 6, "\\Restored");
  }
  EXPECT_EQ(after.out, expected);
}

TEST(RegLimits, AddRefusesWhatLiesPastTheLimits) {
  TempMachine machine;
  const std::vector<std::vector<std::string>> refused = {
      {"reg", "add", kBase + "\\" + std::string(257, 'K')},
      {"reg", "add", kBase, "/v", std::string(16384, 'V'), "/d", "x"},
      {"reg", "add", kBase + Chain(512 - 1)},
  };
  for (const auto& add : refused) {
    auto result = Tool(machine.Root(), add);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "ERROR: The parameter is incorrect.\n");
  }
}

}  // namespace
