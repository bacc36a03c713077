// The file calls as Win32 answers them, on both backends.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/status.h"
#include "platform/text.h"
#include "platform/unique_handle.h"
#include "support/directory_listing.h"
#include "support/temp_machine.h"
#include "support/wine_shortfall.h"

namespace {

using platform::GetLastError;
using platform::kInvalidFileAttributes;
using platform::kInvalidHandleValue;

class FileFacts : public ::testing::Test {
 protected:
  std::u16string At(std::u16string_view name) const { return dir_ + u"\\" + std::u16string(name); }
  void Write(std::u16string_view name, const std::string& bytes = "x") const {
    zentris::test::TempMachine::WriteFile(machine_.Host(At(name)), bytes);
  }

  zentris::test::TempMachine machine_;
  std::u16string dir_ = machine_.TempDir();
};

// Runs the call with a cleared last error and gives (result, last error).
template <typename Call>
std::pair<bool, platform::Status> Try(Call call) {
  platform::SetLastError(0);
  bool result = call();
  return {result, GetLastError()};
}

// A call that must fail, with the status it must leave.
struct Refusal {
  const char* what;
  std::pair<bool, platform::Status> got;
  platform::Status status;
};

void ExpectRefused(std::initializer_list<Refusal> cases) {
  for (const auto& c : cases) {
    EXPECT_FALSE(c.got.first) << c.what;
    EXPECT_EQ(c.got.second, c.status) << c.what;
  }
}

TEST_F(FileFacts, DirectoriesAreCreatedAndRemovedWithWin32Statuses) {
  ASSERT_TRUE(platform::CreateDirectory(At(u"made")));
  Write(u"made\\inside.txt");
  Write(u"plain.txt");
  ExpectRefused({
      {"create existing", Try([&] { return platform::CreateDirectory(At(u"made")); }), platform::kAlreadyExists},
      {"create existing\\", Try([&] { return platform::CreateDirectory(At(u"made\\")); }), platform::kAlreadyExists},
      {"create over a file", Try([&] { return platform::CreateDirectory(At(u"plain.txt")); }), platform::kAlreadyExists},
      {"create, parent missing", Try([&] { return platform::CreateDirectory(At(u"no\\such")); }), platform::kPathNotFound},
      {"remove non-empty", Try([&] { return platform::RemoveDirectory(At(u"made")); }), platform::kDirNotEmpty},
      {"remove missing", Try([&] { return platform::RemoveDirectory(At(u"gone")); }), platform::kFileNotFound},
  });
}

TEST_F(FileFacts, DeleteAndCopyFailWithWin32Statuses) {
  Write(u"readonly.txt");
  ASSERT_TRUE(platform::SetFileAttributes(At(u"readonly.txt"), platform::kFileAttributeReadonly));
  Write(u"system.txt");
  ASSERT_TRUE(platform::SetFileAttributes(At(u"system.txt"), platform::kFileAttributeSystem));
  Write(u"held.txt");
  Write(u"source.txt", "source");
  Write(u"target.txt", "target");
  ASSERT_TRUE(platform::CreateDirectory(At(u"folder")));
  platform::UniqueFileHandle held(
      platform::CreateFile(At(u"held.txt"), platform::kGenericRead, 0, platform::kOpenExisting, 0));
  ASSERT_TRUE(held);
  ExpectRefused({
      {"delete read-only", Try([&] { return platform::DeleteFile(At(u"readonly.txt")); }), platform::kAccessDenied},
      {"delete missing", Try([&] { return platform::DeleteFile(At(u"missing.txt")); }), platform::kFileNotFound},
      {"delete a directory", Try([&] { return platform::DeleteFile(At(u"folder")); }), platform::kAccessDenied},
      {"delete held without sharing", Try([&] { return platform::DeleteFile(At(u"held.txt")); }),
       platform::kSharingViolation},
      {"open held without sharing", Try([&] {
         platform::Handle h = platform::CreateFile(At(u"held.txt"), platform::kGenericRead, platform::kFileShareRead,
                                                   platform::kOpenExisting, 0);
         if (h != kInvalidHandleValue) platform::CloseHandle(h);
         return h != kInvalidHandleValue;
       }),
       platform::kSharingViolation},
      {"copy onto an existing file", Try([&] { return platform::CopyFile(At(u"source.txt"), At(u"target.txt"), true); }),
       platform::kFileExists},
      {"copy onto itself", Try([&] { return platform::CopyFile(At(u"source.txt"), At(u"source.txt"), true); }),
       platform::kFileExists},
      {"copy a missing file", Try([&] { return platform::CopyFile(At(u"missing.txt"), At(u"new.txt"), false); }),
       platform::kFileNotFound},
  });
  held.Reset();
  EXPECT_TRUE(platform::DeleteFile(At(u"system.txt")));
  EXPECT_EQ(zentris::test::TempMachine::ReadFile(machine_.Host(At(u"target.txt"))), "target");
}

TEST_F(FileFacts, AttributesAndListings) {
  Write(u"Mixed.TXT");
  EXPECT_NE(platform::GetFileAttributes(At(u"mixed.txt")), kInvalidFileAttributes);
  platform::SetLastError(0);
  EXPECT_EQ(platform::GetFileAttributes(At(u"missing.txt")), kInvalidFileAttributes);
  EXPECT_EQ(GetLastError(), platform::kFileNotFound);
  EXPECT_EQ(platform::GetFileAttributes(At(u"no\\such.txt")), kInvalidFileAttributes);
  EXPECT_EQ(GetLastError(), platform::kPathNotFound);

  ASSERT_TRUE(platform::SetFileAttributes(At(u"Mixed.TXT"), platform::kFileAttributeSystem));
  platform::FindData found;
  platform::Handle find = platform::FindFirstFile(At(u"*"), &found);
  ASSERT_NE(find, kInvalidHandleValue);
  std::vector<std::u16string> names{found.fileName};
  std::uint32_t attributes = 0;
  while (platform::FindNextFile(find, &found)) {
    names.push_back(found.fileName);
    if (found.fileName == u"Mixed.TXT") attributes = found.fileAttributes;
  }
  platform::FindClose(find);
  EXPECT_EQ(names, (std::vector<std::u16string>{u".", u"..", u"Mixed.TXT"}));
  EXPECT_EQ(attributes, platform::kFileAttributeSystem | platform::kFileAttributeArchive);
  platform::SetLastError(0);
  EXPECT_EQ(platform::FindFirstFile(At(u"no\\*"), &found), kInvalidHandleValue);
  EXPECT_EQ(GetLastError(), platform::kPathNotFound);
}

TEST_F(FileFacts, TheMachineAnswersAsWindowsDoes) {
  EXPECT_EQ(platform::GetDriveType(u"C:\\"), platform::kDriveFixed);
  for (const char16_t* root : {u"relative\\", u"Q:\\", u"\\\\server\\share\\"}) {
    EXPECT_EQ(platform::GetDriveType(root), platform::kDriveNoRootDir);
  }
  EXPECT_EQ(platform::GetSystemDirectory(), u"C:\\windows\\system32");
  EXPECT_EQ(platform::GetWindowsDirectory(), u"C:\\windows");
  platform::SetLastError(0);
  EXPECT_FALSE(platform::SearchPath(u"", u"zentris-absent.dll", u""));
  EXPECT_EQ(GetLastError(), platform::kFileNotFound);

  Write(u"notes.ini", "[Notes]\r\nDirectory=C:\\Notes\\Data\r\n");
  char16_t value[64] = {};
  auto read = [&](const char16_t* section, const char16_t* key) {
    platform::GetPrivateProfileString(section, key, u"none", value, 64, At(u"notes.ini"));
    return std::u16string(value);
  };
  EXPECT_EQ(read(u"Notes", u"Directory"), u"C:\\Notes\\Data");
  EXPECT_EQ(read(u"NOTES", u"directory"), u"C:\\Notes\\Data");
  EXPECT_EQ(read(u"Notes", u"Missing"), u"none");
  // Blanks around the names asked for go, as around those in the file.
  EXPECT_EQ(read(u" Notes ", u" Directory "), u"C:\\Notes\\Data");
  // The key list of a section that is not there is the default.
  EXPECT_EQ(platform::GetPrivateProfileString(u"Absent", std::nullopt, u"none", value, 64, At(u"notes.ini")), 4u);
  EXPECT_EQ(std::u16string(value, 5), std::u16string(u"none\0", 5));
}

TEST_F(FileFacts, DispositionsMeetDirectoriesAndReadOnlyAccess) {
  ASSERT_TRUE(platform::CreateDirectory(At(u"folder")));
  Write(u"full.txt", "content");
  auto open = [&](const char16_t* name, std::uint32_t access, std::uint32_t disposition) {
    return Try([&] {
      platform::Handle file = platform::CreateFile(At(name), access, 0, disposition, 0);
      if (file == kInvalidHandleValue) return false;
      platform::CloseHandle(file);
      return true;
    });
  };
  ExpectRefused({
      {"CREATE_NEW of a directory", open(u"folder", platform::kGenericWrite, platform::kCreateNew),
       platform::kFileExists},
      {"CREATE_ALWAYS of a directory", open(u"folder", platform::kGenericWrite, platform::kCreateAlways),
       platform::kAccessDenied},
  });
  // "The calling process must open the file with the GENERIC_WRITE bit set."
  auto truncated = open(u"full.txt", platform::kGenericRead, platform::kTruncateExisting);
  if (zentris::test::RunningOnWine() && truncated.first) {
    zentris::test::NoteWineShortfall("CreateFile truncates with TRUNCATE_EXISTING and no write access");
  } else {
    ExpectRefused({{"TRUNCATE_EXISTING without write access", truncated, platform::kInvalidParameter}});
  }
  Write(u"full.txt", "content");
  // CREATE_ALWAYS needs no write access to empty the file.
  EXPECT_EQ(open(u"full.txt", platform::kGenericRead, platform::kCreateAlways),
            std::make_pair(true, platform::Status{platform::kAlreadyExists}));
  EXPECT_EQ(zentris::test::TempMachine::ReadFile(machine_.Host(At(u"full.txt"))), "");
  // INVALID_HANDLE_VALUE is the process's own pseudo handle: closing it does nothing.
  EXPECT_TRUE(platform::CloseHandle(kInvalidHandleValue));
}

TEST_F(FileFacts, NamespacePrefixesNameTheSameFiles) {
  Write(u"plain.txt", "plain");
  const std::u16string file = u"\\\\?\\" + At(u"plain.txt");
  const std::u16string device = u"\\\\.\\" + At(u"plain.txt");
  for (const auto& path : {file, device}) {
    SCOPED_TRACE(platform::WideToUtf8(path));
    EXPECT_NE(platform::GetFileAttributes(path), kInvalidFileAttributes);
    platform::UniqueFileHandle opened(
        platform::CreateFile(path, platform::kGenericRead, platform::kFileShareRead, platform::kOpenExisting, 0));
    EXPECT_TRUE(opened);
  }
  // The file namespace takes a name as written: its trailing period stays.
  platform::UniqueFileHandle made(
      platform::CreateFile(u"\\\\?\\" + At(u"dotted."), platform::kGenericWrite, 0, platform::kCreateNew, 0));
  ASSERT_TRUE(made);
  made.Reset();
  EXPECT_EQ(zentris::test::ListDirectory(dir_), (std::vector<std::u16string>{u"dotted.", u"plain.txt"}));
  // Only the file namespace names it, to delete it too.
  EXPECT_TRUE(platform::DeleteFile(u"\\\\?\\" + At(u"dotted.")));
  ASSERT_TRUE(platform::CreateDirectory(u"\\\\?\\" + At(u"folder")));
  EXPECT_EQ(platform::GetFileAttributes(At(u"folder")), platform::kFileAttributeDirectory);

  struct {
    const char16_t* path;
    const char16_t* full;
  } const fullPaths[] = {
      {u"c:\\A", u"c:\\A"},  // the drive letter as given
      {u"\\\\.\\C:\\a\\..\\b", u"\\\\.\\C:\\b"},
      {u"\\\\?\\C:\\a", u"\\\\?\\C:\\a"},
      {u"C:\\a\\...", u"C:\\a\\"},  // a last name of periods goes, its separator stays
      {u"C:\\a\\b.", u"C:\\a\\b"},
  };
  for (const auto& c : fullPaths) EXPECT_EQ(platform::GetFullPathName(c.path), c.full) << platform::WideToUtf8(c.path);
}

TEST_F(FileFacts, MoveFileExReplacesAFileUnlessItIsGuarded) {
  Write(u"new.txt", "new");
  Write(u"old.txt", "old");
  const std::uint32_t replace = platform::kMoveFileReplaceExisting | platform::kMoveFileWriteThrough;
  ASSERT_TRUE(platform::MoveFileEx(At(u"new.txt"), At(u"old.txt"), replace));
  EXPECT_EQ(zentris::test::TempMachine::ReadFile(machine_.Host(At(u"old.txt"))), "new");
  EXPECT_EQ(platform::GetFileAttributes(At(u"new.txt")), kInvalidFileAttributes);

  Write(u"source.txt", "source");
  Write(u"readonly.txt");
  ASSERT_TRUE(platform::SetFileAttributes(At(u"readonly.txt"), platform::kFileAttributeReadonly));
  ASSERT_TRUE(platform::CreateDirectory(At(u"folder")));
  Write(u"held.txt");
  platform::UniqueFileHandle held(platform::CreateFile(At(u"held.txt"), platform::kGenericRead,
                                                       platform::kFileShareRead | platform::kFileShareWrite,
                                                       platform::kOpenExisting, 0));
  ASSERT_TRUE(held);
  auto move = [&](const char16_t* target, std::uint32_t flags) {
    return Try([&] { return platform::MoveFileEx(At(u"source.txt"), At(target), flags); });
  };
  auto readOnly = move(u"readonly.txt", replace);
  if (zentris::test::RunningOnWine() && readOnly.first) {
    zentris::test::NoteWineShortfall("MoveFileEx replaces a read-only file, which Windows refuses with 5");
    Write(u"source.txt", "source");
    readOnly = {false, platform::kAccessDenied};
  }
  ExpectRefused({
      {"existing target without replace", move(u"old.txt", 0), platform::kAlreadyExists},
      {"read-only target", readOnly, platform::kAccessDenied},
      {"directory target", move(u"folder", replace), platform::kAccessDenied},
      {"target held without delete sharing", move(u"held.txt", replace), platform::kAccessDenied},
      {"missing source", Try([&] { return platform::MoveFileEx(At(u"gone.txt"), At(u"x.txt"), replace); }),
       platform::kFileNotFound},
  });
  held.Reset();
  EXPECT_EQ(zentris::test::TempMachine::ReadFile(machine_.Host(At(u"source.txt"))), "source");
}

TEST_F(FileFacts, GetTempFileNameCreatesANewFileUnderAFreeName) {
  std::u16string first, second, named;
  std::uint32_t number = platform::GetTempFileName(dir_, u"~zsX", 0, &first);
  ASSERT_NE(number, 0u);
  ASSERT_NE(platform::GetTempFileName(dir_ + u"\\", u"~zs", 0, &second), 0u);
  EXPECT_NE(first, second);
  for (const auto& name : {first, second}) {
    std::u16string leaf = name.substr(dir_.size() + 1);
    EXPECT_EQ(name.substr(0, dir_.size() + 1), dir_ + u"\\") << platform::WideToUtf8(name);
    EXPECT_EQ(leaf.substr(0, 3), u"~zs") << platform::WideToUtf8(name);
    EXPECT_TRUE(platform::EqualsIgnoreCase(leaf.substr(leaf.size() - 4), u".tmp")) << platform::WideToUtf8(name);
    EXPECT_LE(leaf.size(), 11u) << platform::WideToUtf8(name);  // three, at most four digits, .TMP
    EXPECT_EQ(zentris::test::TempMachine::ReadFile(machine_.Host(name)), "");
    EXPECT_NE(platform::GetFileAttributes(name), kInvalidFileAttributes);
  }
  std::u16string digits = first.substr(dir_.size() + 4, first.size() - dir_.size() - 8);
  EXPECT_EQ(std::stoul(platform::WideToUtf8(digits), nullptr, 16), number);

  // A number given makes the name of its low 16 bits, and no file; one whose
  // low 16 bits are 0 asks for a number as 0 does.
  EXPECT_EQ(platform::GetTempFileName(dir_, u"abc", 0x12345, &named), 0x2345u);
  EXPECT_TRUE(platform::EqualsIgnoreCase(named, dir_ + u"\\abc2345.tmp")) << platform::WideToUtf8(named);
  EXPECT_EQ(platform::GetFileAttributes(named), kInvalidFileAttributes);
  std::uint32_t chosen = platform::GetTempFileName(dir_, u"abc", 0xABCD0000u, &named);
  EXPECT_GT(chosen, 0u);
  EXPECT_LE(chosen, 0xFFFFu);
  EXPECT_NE(platform::GetFileAttributes(named), kInvalidFileAttributes) << platform::WideToUtf8(named);

  // A directory that leaves no room for the name in MAX_PATH characters.
  std::u16string unchanged = u"unchanged";
  std::u16string deep = dir_ + u"\\" + std::u16string(246 - dir_.size(), u'd');
  ASSERT_EQ(deep.size(), 247u);
  ASSERT_TRUE(platform::CreateDirectory(deep));
  platform::SetLastError(0);
  std::uint32_t tooLong = platform::GetTempFileName(deep, u"~zs", 0, &unchanged);
  if (zentris::test::RunningOnWine() && tooLong != 0) {
    zentris::test::NoteWineShortfall("GetTempFileName makes names longer than MAX_PATH, which Windows refuses with 111");
    platform::DeleteFile(unchanged);
    unchanged = u"unchanged";
  } else {
    EXPECT_EQ(tooLong, 0u);
    EXPECT_EQ(GetLastError(), platform::kBufferOverflow);
  }
  platform::SetLastError(0);
  EXPECT_EQ(platform::GetTempFileName(At(u"missing"), u"~zs", 0, &unchanged), 0u);
  if (zentris::test::RunningOnWine() && GetLastError() == platform::kPathNotFound) {
    zentris::test::NoteWineShortfall("GetTempFileName in a missing directory fails with 3, Windows with 267");
  } else {
    EXPECT_EQ(GetLastError(), platform::kDirectory);
  }
  EXPECT_EQ(unchanged, u"unchanged");
}

// The status a call leaves: 0 when it succeeded.
template <typename Call>
platform::Status StatusOf(Call call) {
  platform::SetLastError(0);
  return call() ? platform::kSuccess : GetLastError();
}

// CreateFile without sharing; the handle, when there is one, is closed.
bool Opens(const std::u16string& path, std::uint32_t access, std::uint32_t disposition) {
  platform::Handle h = platform::CreateFile(path, access, 0, disposition, 0);
  if (h == kInvalidHandleValue) return false;
  platform::CloseHandle(h);
  return true;
}

using zentris::test::ListDirectory;

// Measured under Wine: the last name of a path loses all its trailing periods
// and blanks, a name followed by a separator a single trailing period.
TEST_F(FileFacts, TrailingPeriodsAndBlanksAreStrippedAsWin32StripsThem) {
  ASSERT_TRUE(Opens(At(u"x. ."), platform::kGenericWrite, platform::kCreateNew));
  ASSERT_TRUE(platform::CreateDirectory(At(u"sub.")));
  ASSERT_TRUE(Opens(At(u"sub\\in.txt "), platform::kGenericWrite, platform::kCreateNew));
  EXPECT_EQ(ListDirectory(dir_), (std::vector<std::u16string>{u"sub", u"x"}));
  EXPECT_EQ(ListDirectory(At(u"sub")), (std::vector<std::u16string>{u"in.txt"}));

  const struct {
    const char16_t* name;
    std::uint32_t attributes;
    platform::Status status;
  } cases[] = {
      {u"x.", platform::kFileAttributeArchive, 0},
      {u"x  ", platform::kFileAttributeArchive, 0},
      {u"sub.\\in.txt.", platform::kFileAttributeArchive, 0},
      {u"...", platform::kFileAttributeDirectory, 0},  // nothing left: the directory itself
      {u". .", platform::kFileAttributeDirectory, 0},
      {u"sub..\\in.txt", kInvalidFileAttributes, platform::kPathNotFound},
      {u"sub \\in.txt", kInvalidFileAttributes, platform::kPathNotFound},
      {u"sub. \\in.txt", kInvalidFileAttributes, platform::kPathNotFound},
  };
  for (const auto& c : cases) {
    platform::SetLastError(0);
    EXPECT_EQ(platform::GetFileAttributes(At(c.name)), c.attributes) << platform::WideToUtf8(c.name);
    EXPECT_EQ(GetLastError(), c.status) << platform::WideToUtf8(c.name);
  }
  EXPECT_EQ(platform::GetFullPathName(At(u"sub.\\x. .")), At(u"sub\\x"));
  ExpectRefused({
      {"create x beside x.", Try([&] { return Opens(At(u"x"), platform::kGenericWrite, platform::kCreateNew); }),
       platform::kFileExists},
      {"create the directory ...", Try([&] { return platform::CreateDirectory(At(u"...")); }),
       platform::kAlreadyExists},
  });
  EXPECT_TRUE(platform::DeleteFile(At(u"x .")));
  EXPECT_TRUE(platform::DeleteFile(At(u"sub\\in.txt.")));
  EXPECT_TRUE(platform::RemoveDirectory(At(u"sub..")));
  EXPECT_EQ(ListDirectory(dir_), std::vector<std::u16string>{});
}

// Measured under Wine: a name followed by a separator can only be a
// directory, whatever the file system holds under it.
TEST_F(FileFacts, ANameFollowedByASeparatorNamesADirectory) {
  Write(u"f");
  ASSERT_TRUE(platform::CreateDirectory(At(u"D")));
  const auto read = platform::kGenericRead;
  const auto write = platform::kGenericWrite;
  const struct {
    const char* what;
    platform::Status got;
    platform::Status want;
  } cases[] = {
      {"attributes of f\\", StatusOf([&] { return platform::GetFileAttributes(At(u"f\\")) != kInvalidFileAttributes; }),
       platform::kPathNotFound},
      {"attributes of f/", StatusOf([&] { return platform::GetFileAttributes(At(u"f/")) != kInvalidFileAttributes; }),
       platform::kPathNotFound},
      {"attributes of D\\", StatusOf([&] { return platform::GetFileAttributes(At(u"D\\")) != kInvalidFileAttributes; }),
       platform::kSuccess},
      {"attributes of m\\", StatusOf([&] { return platform::GetFileAttributes(At(u"m\\")) != kInvalidFileAttributes; }),
       platform::kFileNotFound},
      {"open f\\", StatusOf([&] { return Opens(At(u"f\\"), read, platform::kOpenExisting); }), platform::kInvalidName},
      {"open D\\", StatusOf([&] { return Opens(At(u"D\\"), read, platform::kOpenExisting); }), platform::kAccessDenied},
      {"open m\\", StatusOf([&] { return Opens(At(u"m\\"), read, platform::kOpenExisting); }), platform::kFileNotFound},
      {"create f\\", StatusOf([&] { return Opens(At(u"f\\"), write, platform::kCreateNew); }), platform::kFileExists},
      {"create m\\", StatusOf([&] { return Opens(At(u"m\\"), write, platform::kCreateNew); }), platform::kInvalidName},
      {"open always f\\", StatusOf([&] { return Opens(At(u"f\\"), write, platform::kOpenAlways); }),
       platform::kInvalidName},
      {"open always m\\", StatusOf([&] { return Opens(At(u"m\\"), write, platform::kOpenAlways); }),
       platform::kInvalidName},
      {"delete f\\", StatusOf([&] { return platform::DeleteFile(At(u"f\\")); }), platform::kInvalidName},
      {"delete D\\", StatusOf([&] { return platform::DeleteFile(At(u"D\\")); }), platform::kAccessDenied},
      {"delete m\\", StatusOf([&] { return platform::DeleteFile(At(u"m\\")); }), platform::kFileNotFound},
      {"remove directory f\\", StatusOf([&] { return platform::RemoveDirectory(At(u"f\\")); }), platform::kInvalidName},
      {"remove directory m\\", StatusOf([&] { return platform::RemoveDirectory(At(u"m\\")); }),
       platform::kFileNotFound},
      {"create directory f\\", StatusOf([&] { return platform::CreateDirectory(At(u"f\\")); }),
       platform::kAlreadyExists},
      {"create directory m\\", StatusOf([&] { return platform::CreateDirectory(At(u"m\\")); }), platform::kSuccess},
      {"set attributes of f\\",
       StatusOf([&] { return platform::SetFileAttributes(At(u"f\\"), platform::kFileAttributeArchive); }),
       platform::kInvalidName},
      {"copy f\\ to g", StatusOf([&] { return platform::CopyFile(At(u"f\\"), At(u"g"), false); }),
       platform::kInvalidName},
      {"copy f to g\\", StatusOf([&] { return platform::CopyFile(At(u"f"), At(u"g\\"), false); }),
       platform::kInvalidName},
      {"move f\\ to g", StatusOf([&] { return platform::MoveFileEx(At(u"f\\"), At(u"g"), 0); }),
       platform::kInvalidName},
      {"move f to g\\", StatusOf([&] { return platform::MoveFileEx(At(u"f"), At(u"g\\"), 0); }),
       platform::kDirectory},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_EQ(ListDirectory(dir_), (std::vector<std::u16string>{u"D", u"f", u"m"}));
  EXPECT_EQ(platform::GetFileAttributes(At(u"m")), platform::kFileAttributeDirectory);
}

// Measured under Wine, in a process without a console: a DOS device name,
// with any extension, names the device in every directory that exists. The
// null device opens, the console and the ports (none present) do not, and no
// file is made for any of them.
TEST_F(FileFacts, DosDeviceNamesNameDevicesInEveryDirectory) {
  using platform::Status;
  const struct {
    std::initializer_list<const char16_t*> names;
    Status create, open, remove, makeDirectory, removeDirectory, setAttributes;
  } devices[] = {
      {{u"NUL", u"nul.tar.gz", u"Nul .txt"}, 0, 0, platform::kInvalidParameter, 0, platform::kInvalidHandle,
       platform::kAccessDenied},
      {{u"CON", u"con.txt", u"CON."}, platform::kInvalidHandle, platform::kInvalidHandle, platform::kInvalidHandle,
       platform::kInvalidHandle, platform::kInvalidHandle, platform::kInvalidHandle},
      {{u"PRN", u"LPT1", u"lpt9.log"}, platform::kFileNotFound, platform::kFileNotFound, platform::kFileNotFound,
       platform::kFileNotFound, platform::kFileNotFound, platform::kFileNotFound},
  };
  for (const auto& device : devices) {
    for (const char16_t* name : device.names) {
      SCOPED_TRACE(platform::WideToUtf8(name));
      std::u16string path = At(name);
      EXPECT_EQ(platform::GetFileAttributes(path), platform::kFileAttributeArchive);
      EXPECT_EQ(StatusOf([&] { return Opens(path, platform::kGenericWrite, platform::kCreateNew); }), device.create);
      EXPECT_EQ(StatusOf([&] { return Opens(path, platform::kGenericRead, platform::kOpenExisting); }), device.open);
      EXPECT_EQ(StatusOf([&] { return platform::DeleteFile(path); }), device.remove);
      EXPECT_EQ(StatusOf([&] { return platform::CreateDirectory(path); }), device.makeDirectory);
      EXPECT_EQ(StatusOf([&] { return platform::RemoveDirectory(path); }), device.removeDirectory);
      EXPECT_EQ(StatusOf([&] { return platform::SetFileAttributes(path, platform::kFileAttributeReadonly); }),
                device.setAttributes);
    }
  }
  EXPECT_EQ(ListDirectory(dir_), std::vector<std::u16string>{});

  // The null device takes every byte and gives none.
  platform::UniqueFileHandle null(platform::CreateFile(At(u"nul.log"), platform::kGenericRead | platform::kGenericWrite,
                                                       0, platform::kOpenExisting, 0));
  ASSERT_TRUE(null);
  std::uint32_t count = 0;
  EXPECT_TRUE(platform::WriteFile(null.Get(), "four", 4, &count));
  EXPECT_EQ(count, 4u);
  char buffer[4];
  EXPECT_TRUE(platform::ReadFile(null.Get(), buffer, sizeof buffer, &count));
  EXPECT_EQ(count, 0u);
  null.Reset();

  Write(u"source.txt");
  ExpectRefused({
      {"copy from NUL", Try([&] { return platform::CopyFile(At(u"nul"), At(u"copy.txt"), false); }),
       platform::kInvalidParameter},
      {"copy to LPT2", Try([&] { return platform::CopyFile(At(u"source.txt"), At(u"lpt2"), false); }),
       platform::kFileNotFound},
      {"move to NUL", Try([&] { return platform::MoveFile(At(u"source.txt"), At(u"nul")); }), platform::kBadDevType},
      {"device in a missing directory", Try([&] { return Opens(At(u"no\\nul"), platform::kGenericRead,
                                                               platform::kOpenExisting); }),
       platform::kPathNotFound},
  });
  EXPECT_TRUE(platform::CopyFile(At(u"source.txt"), At(u"NUL"), true));
  EXPECT_EQ(platform::GetFullPathName(At(u"nul.txt")), u"\\\\.\\nul");

  // Names that only look like devices are files; a device name followed by a
  // separator is a directory's.
  for (const char16_t* name : {u"COM0", u"LPT0", u"COM10", u"CONx", u"xcon.txt", u"CLOCK$"}) {
    EXPECT_TRUE(Opens(At(name), platform::kGenericWrite, platform::kCreateNew)) << platform::WideToUtf8(name);
    EXPECT_TRUE(platform::DeleteFile(At(name))) << platform::WideToUtf8(name);
  }
  EXPECT_TRUE(platform::CreateDirectory(At(u"nul\\")));
  EXPECT_EQ(platform::GetFileAttributes(At(u"nul\\")), platform::kFileAttributeDirectory);
  EXPECT_TRUE(platform::RemoveDirectory(At(u"nul\\")));
}

}  // namespace
