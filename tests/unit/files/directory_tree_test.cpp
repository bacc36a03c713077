#include "toolkit/files/directory_tree.h"

#include <gtest/gtest.h>

#include "machine_admin/machine.h"
#include "platform/files.h"
#include "platform/test_seams.h"
#include "support/captured_messages.h"
#include "support/temp_machine.h"
#include "toolkit/files/file_path.h"

namespace files {
namespace {

using platform::kFileAttributeReadonly;
using platform::kFileAttributeSystem;
using zentris::test::CapturedMessages;
using zentris::test::TempMachine;
using Texts = std::vector<std::string>;

class DirectoryTree : public ::testing::Test {
 protected:
  void Write(const std::u16string& path) { TempMachine::WriteFile(machine_.Host(path), "x"); }
  bool Exists(const std::u16string& path) {
    return platform::GetFileAttributes(path) != platform::kInvalidFileAttributes;
  }

  TempMachine machine_;
  CapturedMessages messages_;
};

TEST_F(DirectoryTree, CreatesEveryLevel) {
  EXPECT_EQ(CreateDirectoryTree(u"C:\\Gateway\\Log\\Old"), 1);
  EXPECT_TRUE(DirectoryExists(u"C:\\Gateway\\Log\\Old"));
  EXPECT_EQ(messages_.Texts(), Texts{"FileSystem: Created 'C:\\Gateway\\Log\\Old'"});
  EXPECT_EQ(messages_.All()[0].level, 5);

  // Existing levels, and a trailing backslash, are no failure.
  messages_.Clear();
  EXPECT_EQ(CreateDirectoryTree(u"C:\\gateway\\log\\"), 1);
  EXPECT_EQ(messages_.Texts(), Texts{"FileSystem: Created 'C:\\gateway\\log\\'"});
}

TEST_F(DirectoryTree, RefusesPathsSilently) {
  std::string conf = TempMachine::ReadFile(machine_.Root() + "/machine.conf");
  TempMachine::WriteFile(machine_.Root() + "/machine.conf", conf + "D=cdrom\nN=remote\nF=removable\n");
  platform::posix::ResetCurrentMachine();
  for (std::u16string path : {u"\\\\server\\share\\dir", u"N:\\dir", u"D:\\dir", u"F:\\dir",
                              u"relative\\dir", u"C:", u"C:\\prn", u"C:\\a*b", u"C:\\a\\\\b",
                              u"Q:\\unmapped"}) {
    EXPECT_EQ(CreateDirectoryTree(path), 0);
  }
  EXPECT_TRUE(messages_.All().empty());
  EXPECT_FALSE(Exists(u"C:\\a"));
}

TEST_F(DirectoryTree, StopsAtTheLevelThatFails) {
  platform::ScopedFileFault fault([](std::u16string_view operation, std::u16string_view path)
                                      -> std::optional<platform::Status> {
    if (operation == u"CreateDirectory" && path == u"C:\\made\\denied\\") return platform::kAccessDenied;
    return std::nullopt;
  });
  EXPECT_EQ(CreateDirectoryTree(u"C:\\made\\denied\\deeper"), 0);
  EXPECT_EQ(messages_.Texts(), Texts{"FileSystem: Unable to create 'C:\\made\\denied\\' - 5"});
  EXPECT_TRUE(DirectoryExists(u"C:\\made"));

  // A real failure of the machine: a name longer than a file system allows.
  messages_.Clear();
  std::u16string longName(256, u'n');
  EXPECT_EQ(CreateDirectoryTree(u"C:\\made\\" + longName), 0);
  EXPECT_EQ(messages_.Texts(),
            Texts{"FileSystem: Unable to create 'C:\\made\\" + std::string(256, 'n') + "' - 206"});
}

TEST_F(DirectoryTree, RemovesFilesAndEmptyDirectories) {
  Write(u"C:\\f.txt");
  EXPECT_EQ(RemovePath(u"C:\\f.txt", 1), 1);
  platform::CreateDirectory(u"C:\\empty");
  EXPECT_EQ(RemovePath(u"C:\\empty", 1), 1);
  EXPECT_EQ(messages_.Texts(),
            (Texts{"FileSystem : Deleted file 'C:\\f.txt'", "FileSystem : Deleted directory 'C:\\empty'"}));
  messages_.Clear();
  EXPECT_EQ(RemovePath(u"C:\\nothing", 1), 0);
  EXPECT_TRUE(messages_.All().empty());
}

TEST_F(DirectoryTree, ReadOnlyFilesAndDirectoriesStay) {
  Write(u"C:\\ro.txt");
  platform::SetFileAttributes(u"C:\\ro.txt", kFileAttributeReadonly);
  EXPECT_EQ(RemovePath(u"C:\\ro.txt", RemoveRecursive), 0);
  platform::CreateDirectory(u"C:\\rodir");
  platform::SetFileAttributes(u"C:\\rodir", kFileAttributeReadonly);
  EXPECT_EQ(RemovePath(u"C:\\rodir", 1), 0);
  EXPECT_EQ(messages_.Texts(), (Texts{"FileSystem : Unable to delete file 'C:\\ro.txt' - 5",
                                      "FileSystem : Unable to delete directory 'C:\\rodir' - 5"}));
  EXPECT_TRUE(Exists(u"C:\\ro.txt"));
  EXPECT_TRUE(Exists(u"C:\\rodir"));
}

TEST_F(DirectoryTree, DirectoryWithContentNeedsRecursion) {
  Write(u"C:\\dir\\file.txt");
  EXPECT_EQ(RemovePath(u"C:\\dir", 1), 0);
  EXPECT_EQ(messages_.Texts(), Texts{"FileSystem : Unable to delete directory 'C:\\dir' - path still contains files"});
  EXPECT_TRUE(Exists(u"C:\\dir\\file.txt"));

  platform::CreateDirectory(u"C:\\tree");
  platform::CreateDirectory(u"C:\\tree\\sub");
  messages_.Clear();
  EXPECT_EQ(RemovePath(u"C:\\tree", 1), 0);
  EXPECT_EQ(messages_.Texts(),
            Texts{"FileSystem : Unable to delete directory 'C:\\tree' - path still contains sub-directories"});

  Write(u"C:\\tree\\sub\\deep.txt");
  messages_.Clear();
  EXPECT_EQ(RemovePath(u"C:\\dir", RemoveRecursive), 1);
  EXPECT_EQ(RemovePath(u"C:\\tree", RemoveRecursive | 1), 1);
  EXPECT_EQ(messages_.Texts(), (Texts{
                                   "FileSystem : Deleted file 'C:\\dir\\file.txt'",
                                   "FileSystem : Deleted directory 'C:\\dir'",
                                   "FileSystem : Deleted file 'C:\\tree\\sub\\deep.txt'",
                                   "FileSystem : Deleted directory 'C:\\tree\\sub'",
                                   "FileSystem : Deleted directory 'C:\\tree'",
                               }));
  EXPECT_FALSE(Exists(u"C:\\tree"));
}

TEST_F(DirectoryTree, SystemEntriesBlockEvenRecursiveRemoval) {
  Write(u"C:\\dir\\a.txt");
  Write(u"C:\\dir\\b.sys");
  Write(u"C:\\dir\\c.txt");
  platform::SetFileAttributes(u"C:\\dir\\b.sys", kFileAttributeSystem);
  EXPECT_EQ(RemovePath(u"C:\\dir", RemoveRecursive), 0);
  EXPECT_EQ(messages_.Texts(),
            (Texts{"FileSystem : Deleted file 'C:\\dir\\a.txt'",
                   "FileSystem : Unable to delete directory 'C:\\dir' - path contains system file 'b.sys'"}));
  EXPECT_FALSE(Exists(u"C:\\dir\\a.txt"));  // deleted before the refusal, and stays deleted
  EXPECT_TRUE(Exists(u"C:\\dir\\c.txt"));   // the listing ended at the refusal

  platform::CreateDirectory(u"C:\\sysdir");
  platform::CreateDirectory(u"C:\\sysdir\\inner");
  platform::SetFileAttributes(u"C:\\sysdir\\inner", kFileAttributeSystem);
  messages_.Clear();
  EXPECT_EQ(RemovePath(u"C:\\sysdir", RemoveRecursive), 0);
  EXPECT_EQ(messages_.Texts(),
            Texts{"FileSystem : Unable to delete directory 'C:\\sysdir' - path contains system file 'inner'"});
}

TEST_F(DirectoryTree, HiddenFilesGetNoSpecialTreatment) {
  Write(u"C:\\dir\\hidden.txt");
  platform::SetFileAttributes(u"C:\\dir\\hidden.txt", platform::kFileAttributeHidden);
  EXPECT_EQ(RemovePath(u"C:\\dir", RemoveRecursive), 1);
}

TEST_F(DirectoryTree, ErrorModeIsRestoredOnEveryReturn) {
  platform::SetErrorMode(platform::kSemNoOpenFileErrorBox);
  Write(u"C:\\f.txt");
  Write(u"C:\\dir\\f.txt");
  RemovePath(u"C:\\missing", 1);
  EXPECT_EQ(platform::GetErrorMode(), platform::kSemNoOpenFileErrorBox);
  RemovePath(u"C:\\f.txt", 1);
  EXPECT_EQ(platform::GetErrorMode(), platform::kSemNoOpenFileErrorBox);
  RemovePath(u"C:\\dir", 1);
  EXPECT_EQ(platform::GetErrorMode(), platform::kSemNoOpenFileErrorBox);
  platform::SetErrorMode(0);
}

TEST_F(DirectoryTree, AListingThatCannotBeOpenedIsAFailure) {
  platform::CreateDirectory(u"C:\\dir");
  platform::ScopedFileFault fault([](std::u16string_view operation, std::u16string_view)
                                      -> std::optional<platform::Status> {
    if (operation == u"FindFirstFile") return platform::kAccessDenied;
    return std::nullopt;
  });
  EXPECT_EQ(RemovePath(u"C:\\dir", 1), 0);
  EXPECT_EQ(messages_.Texts(), Texts{"FileSystem : Unable to delete directory 'C:\\dir' - 5"});
  EXPECT_TRUE(DirectoryExists(u"C:\\dir"));
}

}  // namespace
}  // namespace files
