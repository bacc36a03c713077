// The files behind the emulated machine's named mutexes: every name, however
// it is spelled, gets a file of its own below named-objects/.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/synchronization.h"
#include "support/temp_machine.h"
#include "sync/mutex_names.h"

namespace platform::posix {
namespace {

std::string PathOf(const MutexFile& file) {
  std::string path;
  for (const auto& directory : file.directories) path += directory + "/";
  return path + file.name;
}

TEST(MutexFiles, NamesAreSpelledIntoFilesOfTheirOwn) {
  struct Case {
    std::u16string name;
    std::string path;
  };
  const Case cases[] = {
      {u"Global\\ZentrisPlusSetup", "named-objects/Global/mutex.ZentrisPlusSetup"},
      {u"Local\\setup", "named-objects/Local/mutex.setup"},
      {u"setup", "named-objects/Local/mutex.setup"},
      {u"Global\\../..", "named-objects/Global/mutex.%002E%002E%002F%002E%002E"},
      {u"Global\\a%0041 b", "named-objects/Global/mutex.a%00250041%0020b"},
  };
  for (const auto& c : cases) {
    auto file = MutexFileOf(c.name);
    ASSERT_TRUE(file.file) << c.path;
    EXPECT_EQ(PathOf(*file.file), c.path);
  }
}

TEST(MutexFiles, LongNamesAreCutIntoDirectoriesThatNoNameSpells) {
  std::set<std::string> paths;
  for (std::size_t length : {39u, 40u, 41u, 200u, 253u}) {
    // U+00E9 spells as five bytes: 40 of them fill one piece exactly.
    auto file = MutexFileOf(u"Global\\" + std::u16string(length, u'\u00e9'));
    ASSERT_TRUE(file.file) << length;
    for (std::size_t i = 2; i < file.file->directories.size(); ++i) {
      EXPECT_LE(file.file->directories[i].size(), kPieceLength + 1);
      EXPECT_EQ(file.file->directories[i].back(), '+');
    }
    EXPECT_LE(file.file->name.size(), kPieceLength + 6);
    paths.insert(PathOf(*file.file));
  }
  EXPECT_EQ(paths.size(), 5u);
  EXPECT_EQ(MutexFileOf(u"Global\\" + std::u16string(254, u'x')).status, kFilenameExcedRange);
  EXPECT_EQ(MutexFileOf(u"Global\\").status, kInvalidName);
}

TEST(MutexFiles, CreatingAMutexWritesOnlyBelowNamedObjects) {
  zentris::test::TempMachine machine;
  std::set<std::string> before;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(machine.Root())) {
    before.insert(entry.path().string());
  }
  for (const char16_t* name : {u"Global\\../../escape", u"/tmp/escape", u"Global\\..", u"Local\\."}) {
    Handle mutex = CreateMutex(false, name);
    ASSERT_NE(mutex, nullptr);
    CloseHandle(mutex);
  }
  const std::string objects = machine.Root() + "/named-objects";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(machine.Root())) {
    std::string path = entry.path().string();
    if (!before.count(path)) {
      EXPECT_EQ(path.rfind(objects, 0), 0u) << path;
    }
  }
  EXPECT_EQ(
      std::distance(std::filesystem::directory_iterator(objects + "/Global"), std::filesystem::directory_iterator()),
      2);
}

}  // namespace
}  // namespace platform::posix
