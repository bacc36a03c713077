// Names, attributes, directories and listings through kernel32.
#include "file_fault.h"
#include "platform/files.h"
#include "win32/windows_include.h"

namespace platform {
namespace {

using win32::WideZ;

std::uint64_t FileTime(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

void Describe(const WIN32_FIND_DATAW& found, FindData* data) {
  if (!data) return;
  data->fileAttributes = found.dwFileAttributes;
  data->creationTime = FileTime(found.ftCreationTime);
  data->lastAccessTime = FileTime(found.ftLastAccessTime);
  data->lastWriteTime = FileTime(found.ftLastWriteTime);
  data->fileSizeHigh = found.nFileSizeHigh;
  data->fileSizeLow = found.nFileSizeLow;
  data->fileName = win32::FromWide(found.cFileName);
}

}  // namespace

std::uint32_t GetFileAttributes(std::u16string_view fileName) {
  if (FileOperationFaulted(u"GetFileAttributes", fileName)) return kInvalidFileAttributes;
  return ::GetFileAttributesW(WideZ(fileName));
}

bool SetFileAttributes(std::u16string_view fileName, std::uint32_t attributes) {
  if (FileOperationFaulted(u"SetFileAttributes", fileName)) return false;
  return ::SetFileAttributesW(WideZ(fileName), attributes) != FALSE;
}

bool CreateDirectory(std::u16string_view pathName) {
  if (FileOperationFaulted(u"CreateDirectory", pathName)) return false;
  return ::CreateDirectoryW(WideZ(pathName), nullptr) != FALSE;
}

bool RemoveDirectory(std::u16string_view pathName) {
  if (FileOperationFaulted(u"RemoveDirectory", pathName)) return false;
  return ::RemoveDirectoryW(WideZ(pathName)) != FALSE;
}

bool DeleteFile(std::u16string_view fileName) {
  if (FileOperationFaulted(u"DeleteFile", fileName)) return false;
  return ::DeleteFileW(WideZ(fileName)) != FALSE;
}

bool CopyFile(std::u16string_view existingFileName, std::u16string_view newFileName,
              bool failIfExists) {
  if (FileOperationFaulted(u"CopyFile", newFileName)) return false;
  return ::CopyFileW(WideZ(existingFileName), WideZ(newFileName), failIfExists) != FALSE;
}

bool MoveFile(std::u16string_view existingFileName, std::u16string_view newFileName) {
  if (FileOperationFaulted(u"MoveFile", newFileName)) return false;
  return ::MoveFileW(WideZ(existingFileName), WideZ(newFileName)) != FALSE;
}

bool MoveFileEx(std::u16string_view existingFileName, std::u16string_view newFileName,
                std::uint32_t flags) {
  if (FileOperationFaulted(u"MoveFile", newFileName)) return false;
  return ::MoveFileExW(WideZ(existingFileName), WideZ(newFileName), flags) != FALSE;
}

std::uint32_t GetTempFileName(std::u16string_view pathName, std::u16string_view prefixString,
                              std::uint32_t unique, std::u16string* tempFileName) {
  if (FileOperationFaulted(u"GetTempFileName", pathName)) return 0;
  wchar_t name[MAX_PATH + 1] = {};
  UINT number = ::GetTempFileNameW(WideZ(pathName), WideZ(prefixString), unique, name);
  if (number != 0 && tempFileName) *tempFileName = win32::FromWide(name);
  return number;
}

std::u16string GetFullPathName(std::u16string_view fileName) {
  WideZ name(fileName);
  std::u16string full(MAX_PATH, u'\0');
  for (;;) {
    DWORD n = ::GetFullPathNameW(name, static_cast<DWORD>(full.size()),
                                 reinterpret_cast<LPWSTR>(full.data()), nullptr);
    if (n == 0) return {};
    if (n < full.size()) {
      full.resize(n);
      return full;
    }
    full.resize(n);  // n counts the terminator when the buffer was too small
  }
}

Handle FindFirstFile(std::u16string_view fileName, FindData* findData) {
  if (FileOperationFaulted(u"FindFirstFile", fileName)) return kInvalidHandleValue;
  WIN32_FIND_DATAW found{};
  HANDLE find = ::FindFirstFileW(WideZ(fileName), &found);
  if (find != INVALID_HANDLE_VALUE) Describe(found, findData);
  return find;
}

bool FindNextFile(Handle find, FindData* findData) {
  WIN32_FIND_DATAW found{};
  if (!::FindNextFileW(find, &found)) return false;
  Describe(found, findData);
  return true;
}

bool FindClose(Handle find) { return ::FindClose(find) != FALSE; }

}  // namespace platform
