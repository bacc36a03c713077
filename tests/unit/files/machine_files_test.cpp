// The emulated machine's file system against the measured Win32 results.
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <string>

#include "machine_admin/machine.h"
#include "platform/files.h"
#include "platform/test_seams.h"
#include "platform/unique_handle.h"
#include "support/temp_machine.h"

namespace {

using namespace platform;
using zentris::test::TempMachine;

class MachineFiles : public ::testing::Test {
 protected:
  void Write(const std::u16string& path, const std::string& bytes = "data") {
    TempMachine::WriteFile(machine_.Host(path), bytes);
  }
  std::string Read(const std::u16string& path) { return TempMachine::ReadFile(machine_.Host(path)); }
  // The status of a failed BOOL call, 0 after a success.
  template <typename Call>
  static Status StatusOf(Call call) {
    SetLastError(0);
    return call() ? 0 : GetLastError();
  }

  TempMachine machine_;
};

TEST_F(MachineFiles, CreateAndRemoveDirectory) {
  EXPECT_EQ(StatusOf([] { return CreateDirectory(u"C:\\made"); }), 0u);
  EXPECT_EQ(StatusOf([] { return CreateDirectory(u"C:\\made"); }), kAlreadyExists);
  EXPECT_EQ(StatusOf([] { return CreateDirectory(u"C:\\MADE\\"); }), kAlreadyExists);
  EXPECT_EQ(StatusOf([] { return CreateDirectory(u"C:\\missing\\child"); }), kPathNotFound);
  Write(u"C:\\file.txt");
  EXPECT_EQ(StatusOf([] { return CreateDirectory(u"C:\\file.txt"); }), kAlreadyExists);
  EXPECT_EQ(StatusOf([] { return CreateDirectory(u"C:\\a*b"); }), kInvalidName);

  Write(u"C:\\made\\inner.txt");
  EXPECT_EQ(StatusOf([] { return RemoveDirectory(u"C:\\made"); }), kDirNotEmpty);
  EXPECT_EQ(StatusOf([] { return RemoveDirectory(u"C:\\nothere"); }), kFileNotFound);
  EXPECT_EQ(StatusOf([] { return RemoveDirectory(u"C:\\file.txt"); }), kDirectory);
  EXPECT_EQ(StatusOf([] { return RemoveDirectory(u"C:\\"); }), kAccessDenied);
  EXPECT_EQ(StatusOf([] { return DeleteFile(u"C:\\made\\inner.txt"); }), 0u);
  EXPECT_EQ(StatusOf([] { return RemoveDirectory(u"c:\\Made"); }), 0u);
}

TEST_F(MachineFiles, DeleteFileCases) {
  Write(u"C:\\ro.txt");
  Write(u"C:\\sys.txt");
  CreateDirectory(u"C:\\dir");
  ASSERT_TRUE(SetFileAttributes(u"C:\\ro.txt", kFileAttributeReadonly));
  ASSERT_TRUE(SetFileAttributes(u"C:\\sys.txt", kFileAttributeSystem));
  EXPECT_EQ(StatusOf([] { return DeleteFile(u"C:\\ro.txt"); }), kAccessDenied);
  EXPECT_EQ(StatusOf([] { return DeleteFile(u"C:\\sys.txt"); }), 0u);
  EXPECT_EQ(StatusOf([] { return DeleteFile(u"C:\\missing.txt"); }), kFileNotFound);
  EXPECT_EQ(StatusOf([] { return DeleteFile(u"C:\\nodir\\x.txt"); }), kPathNotFound);
  EXPECT_EQ(StatusOf([] { return DeleteFile(u"C:\\dir"); }), kAccessDenied);
  EXPECT_EQ(Read(u"C:\\ro.txt"), "data");
  ASSERT_TRUE(SetFileAttributes(u"C:\\ro.txt", kFileAttributeNormal));
  EXPECT_EQ(StatusOf([] { return DeleteFile(u"C:\\RO.TXT"); }), 0u);
}

TEST_F(MachineFiles, AttributesAreKeptInTheExtendedAttribute) {
  Write(u"C:\\a.txt");
  SetLastError(0);
  EXPECT_EQ(GetFileAttributes(u"C:\\a.txt"), kFileAttributeArchive);
  EXPECT_EQ(GetFileAttributes(u"C:\\missing.txt"), kInvalidFileAttributes);
  EXPECT_EQ(GetLastError(), kFileNotFound);
  EXPECT_EQ(GetFileAttributes(u"C:\\nodir\\missing.txt"), kInvalidFileAttributes);
  EXPECT_EQ(GetLastError(), kPathNotFound);

  ASSERT_TRUE(SetFileAttributes(u"C:\\A.TXT", kFileAttributeReadonly | kFileAttributeHidden));
  EXPECT_EQ(GetFileAttributes(u"c:/a.txt"), 0x23u);
  char value[16] = {};
  ssize_t n = getxattr(machine_.Host(u"C:\\a.txt").c_str(), "user.DOSATTRIB", value, sizeof value);
  EXPECT_EQ(std::string(value, n > 0 ? static_cast<std::size_t>(n) : 0), "0x3");

  CreateDirectory(u"C:\\d");
  ASSERT_TRUE(SetFileAttributes(u"C:\\d", kFileAttributeSystem));
  EXPECT_EQ(GetFileAttributes(u"C:\\d"), kFileAttributeDirectory | kFileAttributeSystem);
  EXPECT_FALSE(SetFileAttributes(u"C:\\missing", kFileAttributeHidden));
  EXPECT_EQ(GetLastError(), kFileNotFound);
}

TEST_F(MachineFiles, FindFirstFileListsDotsThenEntriesWithAttributes) {
  CreateDirectory(u"C:\\dir");
  Write(u"C:\\dir\\b.txt", "12345");
  Write(u"C:\\dir\\A.dat");
  CreateDirectory(u"C:\\dir\\sub");
  ASSERT_TRUE(SetFileAttributes(u"C:\\dir\\b.txt", kFileAttributeSystem));

  FindData data;
  Handle find = FindFirstFile(u"C:\\dir\\*", &data);
  ASSERT_NE(find, kInvalidHandleValue);
  std::vector<std::pair<std::u16string, std::uint32_t>> seen = {{data.fileName, data.fileAttributes}};
  while (FindNextFile(find, &data)) seen.emplace_back(data.fileName, data.fileAttributes);
  EXPECT_EQ(GetLastError(), kNoMoreFiles);
  EXPECT_TRUE(FindClose(find));
  std::vector<std::pair<std::u16string, std::uint32_t>> expected = {
      {u".", 0x10}, {u"..", 0x10}, {u"A.dat", 0x20}, {u"b.txt", 0x24}, {u"sub", 0x10}};
  EXPECT_EQ(seen, expected);

  find = FindFirstFile(u"C:\\DIR\\*.TXT", &data);
  ASSERT_NE(find, kInvalidHandleValue);
  EXPECT_EQ(data.fileName, u"b.txt");
  EXPECT_EQ(data.fileSizeLow, 5u);
  EXPECT_FALSE(FindNextFile(find, &data));
  FindClose(find);

  EXPECT_EQ(FindFirstFile(u"C:\\missing\\*", &data), kInvalidHandleValue);
  EXPECT_EQ(GetLastError(), kPathNotFound);
  EXPECT_EQ(FindFirstFile(u"C:\\dir\\*.none", &data), kInvalidHandleValue);
  EXPECT_EQ(GetLastError(), kFileNotFound);
  // A drive's root has no "." or "..".
  find = FindFirstFile(u"C:\\*", &data);
  ASSERT_NE(find, kInvalidHandleValue);
  EXPECT_NE(data.fileName, u".");
  FindClose(find);
  EXPECT_FALSE(CloseHandle(find));
}

TEST_F(MachineFiles, CopyFileCases) {
  Write(u"C:\\src.txt", "source bytes");
  Write(u"C:\\dst.txt", "old");
  EXPECT_EQ(StatusOf([] { return CopyFile(u"C:\\src.txt", u"C:\\dst.txt", true); }), kFileExists);
  EXPECT_EQ(StatusOf([] { return CopyFile(u"C:\\src.txt", u"C:\\SRC.TXT", true); }), kFileExists);
  EXPECT_EQ(StatusOf([] { return CopyFile(u"C:\\missing.txt", u"C:\\new.txt", true); }), kFileNotFound);
  EXPECT_EQ(Read(u"C:\\dst.txt"), "old");
  EXPECT_EQ(StatusOf([] { return CopyFile(u"C:\\src.txt", u"C:\\src.txt", false); }), kSharingViolation);
  EXPECT_EQ(Read(u"C:\\src.txt"), "source bytes");

  ASSERT_TRUE(SetFileAttributes(u"C:\\src.txt", kFileAttributeReadonly));
  EXPECT_EQ(StatusOf([] { return CopyFile(u"C:\\src.txt", u"C:\\dst.txt", false); }), 0u);
  EXPECT_EQ(Read(u"C:\\dst.txt"), "source bytes");
  EXPECT_EQ(GetFileAttributes(u"C:\\dst.txt"), 0x21u);  // the attributes go with the copy
  EXPECT_EQ(StatusOf([] { return CopyFile(u"C:\\src.txt", u"C:\\dst.txt", false); }), kAccessDenied);
}

TEST_F(MachineFiles, MoveFileCases) {
  Write(u"C:\\a.txt", "a");
  Write(u"C:\\b.txt", "b");
  EXPECT_EQ(StatusOf([] { return MoveFile(u"C:\\a.txt", u"C:\\b.txt"); }), kAlreadyExists);
  EXPECT_EQ(StatusOf([] { return MoveFile(u"C:\\none.txt", u"C:\\c.txt"); }), kFileNotFound);
  EXPECT_EQ(StatusOf([] { return MoveFileEx(u"C:\\a.txt", u"C:\\b.txt", kMoveFileReplaceExisting); }), 0u);
  EXPECT_EQ(Read(u"C:\\b.txt"), "a");
  EXPECT_EQ(GetFileAttributes(u"C:\\a.txt"), kInvalidFileAttributes);
  // A new spelling of the same name renames it.
  EXPECT_EQ(StatusOf([] { return MoveFile(u"C:\\b.txt", u"C:\\B.TXT"); }), 0u);
  FindData data;
  Handle find = FindFirstFile(u"C:\\b.txt", &data);
  ASSERT_NE(find, kInvalidHandleValue);
  EXPECT_EQ(data.fileName, u"B.TXT");
  FindClose(find);
  // Replacing under another spelling leaves one file, spelled as given.
  Write(u"C:\\new.txt", "new");
  EXPECT_EQ(StatusOf([] { return MoveFileEx(u"C:\\new.txt", u"C:\\b.Txt", kMoveFileReplaceExisting | kMoveFileWriteThrough); }), 0u);
  find = FindFirstFile(u"C:\\b.*", &data);
  ASSERT_NE(find, kInvalidHandleValue);
  EXPECT_EQ(data.fileName, u"b.Txt");
  EXPECT_FALSE(FindNextFile(find, &data));
  FindClose(find);
  EXPECT_EQ(Read(u"C:\\b.txt"), "new");
}

TEST_F(MachineFiles, CreateFileDispositionsAndReadOnly) {
  UniqueFileHandle file(CreateFile(u"C:\\new.bin", kGenericWrite, 0, kCreateNew, 0));
  ASSERT_TRUE(file);
  EXPECT_EQ(GetLastError(), 0u);
  std::uint32_t written = 0;
  EXPECT_TRUE(WriteFile(file.Get(), "hello", 5, &written));
  EXPECT_EQ(written, 5u);
  char byte;
  std::uint32_t read = 0;
  EXPECT_FALSE(ReadFile(file.Get(), &byte, 1, &read));  // opened for writing only
  EXPECT_EQ(GetLastError(), kAccessDenied);
  std::uint32_t high = 7;
  EXPECT_EQ(GetFileSize(file.Get(), &high), 5u);
  EXPECT_EQ(high, 0u);
  // The close itself is checked, so the handle is given up to it.
  Handle closed = file.Release();
  EXPECT_TRUE(CloseHandle(closed));
  EXPECT_FALSE(CloseHandle(closed));
  EXPECT_EQ(GetLastError(), kInvalidHandle);

  EXPECT_EQ(CreateFile(u"C:\\new.bin", kGenericWrite, 0, kCreateNew, 0), kInvalidHandleValue);
  EXPECT_EQ(GetLastError(), kFileExists);
  EXPECT_EQ(CreateFile(u"C:\\none.bin", kGenericRead, 0, kOpenExisting, 0), kInvalidHandleValue);
  EXPECT_EQ(GetLastError(), kFileNotFound);
  EXPECT_EQ(CreateFile(u"C:\\nodir\\x.bin", kGenericWrite, 0, kCreateAlways, 0), kInvalidHandleValue);
  EXPECT_EQ(GetLastError(), kPathNotFound);
  EXPECT_EQ(CreateFile(u"C:\\windows", kGenericRead, 0, kOpenExisting, 0), kInvalidHandleValue);
  EXPECT_EQ(GetLastError(), kAccessDenied);

  file.Reset(CreateFile(u"C:\\NEW.BIN", kGenericRead | kGenericWrite, 0, kOpenAlways, 0));
  ASSERT_TRUE(file);
  EXPECT_EQ(GetLastError(), kAlreadyExists);
  EXPECT_EQ(SetFilePointer(file.Get(), 2, nullptr, kFileBegin), 2u);
  EXPECT_TRUE(SetEndOfFile(file.Get()));
  EXPECT_EQ(SetFilePointer(file.Get(), -3, nullptr, kFileCurrent), kInvalidSetFilePointer);
  EXPECT_EQ(GetLastError(), kNegativeSeek);
  file.Reset();
  EXPECT_EQ(Read(u"C:\\new.bin"), "he");

  ASSERT_TRUE(SetFileAttributes(u"C:\\new.bin", kFileAttributeReadonly));
  EXPECT_EQ(CreateFile(u"C:\\new.bin", kGenericWrite, 0, kOpenExisting, 0), kInvalidHandleValue);
  EXPECT_EQ(GetLastError(), kAccessDenied);
  EXPECT_EQ(CreateFile(u"C:\\new.bin", kGenericRead, 0, kCreateAlways, 0), kInvalidHandleValue);
  EXPECT_EQ(GetLastError(), kAccessDenied);
  file.Reset(CreateFile(u"C:\\new.bin", kGenericRead, kFileShareRead, kOpenExisting, 0));
  ASSERT_TRUE(file);
  file.Reset();

  // Replacing a hidden file needs the hidden attribute asked for.
  Write(u"C:\\hidden.bin", "x");
  SetFileAttributes(u"C:\\hidden.bin", kFileAttributeHidden);
  EXPECT_EQ(CreateFile(u"C:\\hidden.bin", kGenericWrite, 0, kCreateAlways, kFileAttributeNormal),
            kInvalidHandleValue);
  EXPECT_EQ(GetLastError(), kAccessDenied);
  file.Reset(CreateFile(u"C:\\hidden.bin", kGenericWrite, 0, kCreateAlways, kFileAttributeHidden));
  EXPECT_TRUE(file);
}

TEST_F(MachineFiles, ShareModesWithinOneProcess) {
  Write(u"C:\\held.txt", "held");
  UniqueFileHandle holder(CreateFile(u"C:\\held.txt", kGenericRead, 0, kOpenExisting, 0));
  ASSERT_TRUE(holder);
  EXPECT_EQ(CreateFile(u"C:\\HELD.TXT", kGenericRead, kFileShareRead, kOpenExisting, 0), kInvalidHandleValue);
  EXPECT_EQ(GetLastError(), kSharingViolation);
  EXPECT_FALSE(DeleteFile(u"C:\\held.txt"));
  EXPECT_EQ(GetLastError(), kSharingViolation);
  EXPECT_FALSE(MoveFile(u"C:\\held.txt", u"C:\\moved.txt"));
  EXPECT_EQ(GetLastError(), kSharingViolation);
  EXPECT_FALSE(CopyFile(u"C:\\held.txt", u"C:\\copy.txt", false));
  EXPECT_EQ(GetLastError(), kSharingViolation);
  // An open that neither reads nor writes takes no part in sharing.
  UniqueFileHandle query(CreateFile(u"C:\\held.txt", 0, 0, kOpenExisting, 0));
  EXPECT_TRUE(query);
  query.Reset();
  holder.Reset();

  // Readers that share reading get along; a writer then conflicts with them.
  UniqueFileHandle reader1(CreateFile(u"C:\\held.txt", kGenericRead, kFileShareRead, kOpenExisting, 0));
  UniqueFileHandle reader2(CreateFile(u"C:\\held.txt", kGenericRead, kFileShareRead, kOpenExisting, 0));
  EXPECT_TRUE(reader1);
  EXPECT_TRUE(reader2);
  EXPECT_EQ(CreateFile(u"C:\\held.txt", kGenericWrite, kFileShareRead | kFileShareWrite, kOpenExisting, 0),
            kInvalidHandleValue);
  EXPECT_EQ(GetLastError(), kSharingViolation);
  // A file held with delete sharing can be deleted.
  reader1.Reset();
  reader2.Reset();
  UniqueFileHandle sharing(
      CreateFile(u"C:\\held.txt", kGenericRead, kFileShareRead | kFileShareDelete, kOpenExisting, 0));
  EXPECT_TRUE(DeleteFile(u"C:\\held.txt"));
  sharing.Reset();
  // A conflicting CREATE_ALWAYS leaves the held file's bytes alone.
  Write(u"C:\\keep.txt", "keep");
  holder.Reset(CreateFile(u"C:\\keep.txt", kGenericRead, kFileShareRead, kOpenExisting, 0));
  EXPECT_EQ(CreateFile(u"C:\\keep.txt", kGenericWrite, kFileShareRead, kCreateAlways, 0), kInvalidHandleValue);
  holder.Reset();
  EXPECT_EQ(Read(u"C:\\keep.txt"), "keep");
}

TEST_F(MachineFiles, DrivesAndDirectories) {
  std::string conf = TempMachine::ReadFile(machine_.Root() + "/machine.conf");
  TempMachine::WriteFile(machine_.Root() + "/machine.conf",
                         conf + "D=cdrom\nE=remote\nF=removable\nG=ramdisk\n");
  platform::posix::ResetCurrentMachine();
  struct Case {
    std::u16string root;
    std::uint32_t type;
  } cases[] = {
      {u"C:\\", kDriveFixed},       {u"c:", kDriveFixed},         {u"C:/", kDriveFixed},
      {u"D:\\", kDriveCdrom},       {u"E:\\", kDriveRemote},      {u"F:\\", kDriveRemovable},
      {u"G:\\", kDriveRamdisk},     {u"Q:\\", kDriveNoRootDir},   {u"ab\\", kDriveNoRootDir},
      {u"\\\\server\\share\\", kDriveNoRootDir},                  {u"C:\\windows\\", kDriveNoRootDir},
      {u"", kDriveFixed},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetDriveType(c.root), c.type) << std::string(c.root.begin(), c.root.end());
  }
  EXPECT_EQ(GetSystemDirectory(), u"C:\\windows\\system32");
  EXPECT_EQ(GetWindowsDirectory(), u"C:\\windows");
  EXPECT_EQ(GetFileAttributes(u"Q:\\x"), kInvalidFileAttributes);
  EXPECT_EQ(GetLastError(), kPathNotFound);
  EXPECT_EQ(GetFileAttributes(u"\\\\server\\share\\x"), kInvalidFileAttributes);
  EXPECT_EQ(GetLastError(), kBadNetPath);
}

TEST_F(MachineFiles, ErrorModeIsSwapped) {
  std::uint32_t original = SetErrorMode(kSemFailCriticalErrors);
  EXPECT_EQ(GetErrorMode(), kSemFailCriticalErrors);
  EXPECT_EQ(SetErrorMode(original), kSemFailCriticalErrors);
  EXPECT_EQ(GetErrorMode(), original);
}

TEST_F(MachineFiles, AppendStreamAppendsAndMeetsTheAttributes) {
  Write(u"C:\\setup.log", "first\r\n");
  auto stream = AppendStream::Open(u"C:\\SETUP.LOG");
  ASSERT_NE(stream, nullptr);
  EXPECT_TRUE(stream->Write("second\r\n", 8));
  // Others may read the log while it is open, as with the C runtime.
  UniqueFileHandle reader(
      CreateFile(u"C:\\setup.log", kGenericRead, kFileShareRead | kFileShareWrite, kOpenExisting, 0));
  EXPECT_TRUE(reader);
  reader.Reset();
  stream->Close();
  EXPECT_EQ(Read(u"C:\\setup.log"), "first\r\nsecond\r\n");

  SetFileAttributes(u"C:\\setup.log", kFileAttributeReadonly);
  EXPECT_EQ(AppendStream::Open(u"C:\\setup.log"), nullptr);
  EXPECT_EQ(GetLastError(), kAccessDenied);
  EXPECT_EQ(AppendStream::Open(u"C:\\nodir\\setup.log"), nullptr);
  EXPECT_EQ(GetLastError(), kPathNotFound);
}

TEST_F(MachineFiles, FaultHookFailsChosenCalls) {
  ScopedFileFault fault([](std::u16string_view operation, std::u16string_view path) -> std::optional<Status> {
    if (operation == u"CreateDirectory" && path == u"C:\\denied") return kAccessDenied;
    return std::nullopt;
  });
  EXPECT_FALSE(CreateDirectory(u"C:\\denied"));
  EXPECT_EQ(GetLastError(), kAccessDenied);
  EXPECT_TRUE(CreateDirectory(u"C:\\allowed"));
}

TEST_F(MachineFiles, AVolumeOpensForItsFlushAlone) {
  UniqueFileHandle volume(CreateFile(u"\\\\.\\c:", kGenericWrite, kFileShareRead | kFileShareWrite, kOpenExisting, 0));
  ASSERT_TRUE(volume);
  EXPECT_TRUE(FlushFileBuffers(volume.Get()));
  char byte = 0;
  std::uint32_t done = 0;
  EXPECT_FALSE(ReadFile(volume.Get(), &byte, 1, &done));
  EXPECT_TRUE(CloseHandle(volume.Release()));
  // Read-only, the handle cannot flush; a drive the machine lacks, or any
  // disposition but OPEN_EXISTING, opens nothing.
  UniqueFileHandle reading(CreateFile(u"\\\\.\\C:", kGenericRead, kFileShareRead | kFileShareWrite, kOpenExisting, 0));
  ASSERT_TRUE(reading);
  EXPECT_EQ(StatusOf([&] { return FlushFileBuffers(reading.Get()); }), kAccessDenied);
  reading.Reset();
  EXPECT_EQ(CreateFile(u"\\\\.\\Q:", kGenericWrite, 0, kOpenExisting, 0), kInvalidHandleValue);
  EXPECT_EQ(GetLastError(), kFileNotFound);
  EXPECT_EQ(CreateFile(u"\\\\.\\C:", kGenericWrite, 0, kCreateAlways, 0), kInvalidHandleValue);
  EXPECT_EQ(GetLastError(), kAccessDenied);
}

TEST_F(MachineFiles, FlushesPassTheFaultHook) {
  ScopedFileFault fault([](std::u16string_view operation, std::u16string_view path) -> std::optional<Status> {
    if (operation == u"FlushFileBuffers" && path == u"C:\\f.txt") return kWriteFault;
    return std::nullopt;
  });
  UniqueFileHandle file(CreateFile(u"C:\\f.txt", kGenericWrite, 0, kCreateAlways, 0));
  ASSERT_TRUE(file);
  EXPECT_EQ(StatusOf([&] { return FlushFileBuffers(file.Get()); }), kWriteFault);
}

}  // namespace
