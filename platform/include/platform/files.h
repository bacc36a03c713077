// The file system, with Win32 semantics: Windows paths (either slash
// separates, letter case is ignored and kept), the DOS attributes read-only,
// hidden and system, share modes that hold across processes, and Win32
// status codes through SetLastError. Calls that are BOOL in Win32 return
// bool; the others return what the Win32 call returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/access_rights.h"
#include "platform/handle.h"
#include "platform/status.h"

namespace platform {

// Access rights (dwDesiredAccess).
inline constexpr std::uint32_t kDeleteAccess = 0x00010000;

// Share modes (dwShareMode): what other opens of the same file may do.
inline constexpr std::uint32_t kFileShareRead = 0x1;
inline constexpr std::uint32_t kFileShareWrite = 0x2;
inline constexpr std::uint32_t kFileShareDelete = 0x4;

// Creation dispositions.
inline constexpr std::uint32_t kCreateNew = 1;
inline constexpr std::uint32_t kCreateAlways = 2;
inline constexpr std::uint32_t kOpenExisting = 3;
inline constexpr std::uint32_t kOpenAlways = 4;
inline constexpr std::uint32_t kTruncateExisting = 5;

// File attributes.
inline constexpr std::uint32_t kFileAttributeReadonly = 0x01;
inline constexpr std::uint32_t kFileAttributeHidden = 0x02;
inline constexpr std::uint32_t kFileAttributeSystem = 0x04;
inline constexpr std::uint32_t kFileAttributeDirectory = 0x10;
inline constexpr std::uint32_t kFileAttributeArchive = 0x20;
inline constexpr std::uint32_t kFileAttributeNormal = 0x80;
inline constexpr std::uint32_t kInvalidFileAttributes = 0xFFFFFFFF;

inline constexpr std::uint32_t kInvalidFileSize = 0xFFFFFFFF;
inline constexpr std::uint32_t kInvalidSetFilePointer = 0xFFFFFFFF;
inline constexpr std::uint32_t kFileBegin = 0;
inline constexpr std::uint32_t kFileCurrent = 1;
inline constexpr std::uint32_t kFileEnd = 2;

// MoveFileEx flags.
inline constexpr std::uint32_t kMoveFileReplaceExisting = 0x1;
inline constexpr std::uint32_t kMoveFileCopyAllowed = 0x2;
inline constexpr std::uint32_t kMoveFileWriteThrough = 0x8;

// GetDriveType results.
inline constexpr std::uint32_t kDriveUnknown = 0;
inline constexpr std::uint32_t kDriveNoRootDir = 1;
inline constexpr std::uint32_t kDriveRemovable = 2;
inline constexpr std::uint32_t kDriveFixed = 3;
inline constexpr std::uint32_t kDriveRemote = 4;
inline constexpr std::uint32_t kDriveCdrom = 5;
inline constexpr std::uint32_t kDriveRamdisk = 6;

// SetErrorMode flags.
inline constexpr std::uint32_t kSemFailCriticalErrors = 0x0001;
inline constexpr std::uint32_t kSemNoGpFaultErrorBox = 0x0002;
inline constexpr std::uint32_t kSemNoOpenFileErrorBox = 0x8000;

// --- Open files --------------------------------------------------------------

// CreateFileW without security attributes or template. Opens or creates a
// file (not a directory: 5). Access and share mode are checked against every
// other open of the file, in any process of the machine: 32 on a conflict.
// Writing access to a read-only file fails with 5, and so does replacing a
// hidden or system file with attributes that lack them (CREATE_ALWAYS,
// TRUNCATE_EXISTING). CREATE_NEW on an existing file: 80. When OPEN_ALWAYS or
// CREATE_ALWAYS find the file, the call succeeds with last error 183.
// Returns kInvalidHandleValue on failure. "\\.\C:" opens drive C: as a
// volume (OPEN_EXISTING only), whose FlushFileBuffers flushes every file of
// the drive's file system (Win32: every open file of the volume).
Handle CreateFile(std::u16string_view fileName, std::uint32_t desiredAccess,
                  std::uint32_t shareMode, std::uint32_t creationDisposition,
                  std::uint32_t flagsAndAttributes);
bool ReadFile(Handle file, void* buffer, std::uint32_t bytesToRead, std::uint32_t* bytesRead);
bool WriteFile(Handle file, const void* buffer, std::uint32_t bytesToWrite,
               std::uint32_t* bytesWritten);
// The new position's low 32 bits (high ones in *distanceHigh when given).
std::uint32_t SetFilePointer(Handle file, std::int32_t distance, std::int32_t* distanceHigh,
                             std::uint32_t moveMethod);
bool SetEndOfFile(Handle file);
bool FlushFileBuffers(Handle file);
// The size's low 32 bits (high ones in *fileSizeHigh when given), or
// kInvalidFileSize with the status.
std::uint32_t GetFileSize(Handle file, std::uint32_t* fileSizeHigh);

// --- Names, attributes and directories -----------------------------------------

// The attributes of a file or directory; kInvalidFileAttributes with 2 when
// it is missing, 3 when its directory is missing. Files always carry the
// archive bit, as the emulated machine keeps no backup state.
std::uint32_t GetFileAttributes(std::u16string_view fileName);
// Sets read-only, hidden, system (and archive, normal); other bits are ignored.
bool SetFileAttributes(std::u16string_view fileName, std::uint32_t attributes);

// CreateDirectoryW with default security: 183 when the name exists (as a
// directory or a file), 3 when the parent is missing, 123 for a bad name.
bool CreateDirectory(std::u16string_view pathName);
// 145 when not empty, 2 when missing, 267 for a file, 5 when read-only.
bool RemoveDirectory(std::u16string_view pathName);
// 2 missing, 3 directory missing, 5 read-only or a directory, 32 held open
// without delete sharing. A system file is deleted.
bool DeleteFile(std::u16string_view fileName);
// Copies bytes and attributes. With failIfExists an existing target (even
// the source itself) fails with 80; a read-only target fails with 5.
bool CopyFile(std::u16string_view existingFileName, std::u16string_view newFileName,
              bool failIfExists);
// Renames a file or directory; 183 when the target exists. Across drives a
// file is copied and the original deleted.
bool MoveFile(std::u16string_view existingFileName, std::u16string_view newFileName);
// With kMoveFileReplaceExisting an existing file is replaced in one step: the
// name shows the old file or the moved one, never neither. Replacing fails
// with 5 for a read-only file or a directory, or while the file is held open
// without delete sharing; a source held so fails with 32.
// kMoveFileWriteThrough returns once the move is on disk.
bool MoveFileEx(std::u16string_view existingFileName, std::u16string_view newFileName,
                std::uint32_t flags);

// GetTempFileNameW: the name pathName\PPPhhhh.TMP (PPP the first three
// characters of the prefix, hhhh the number in hexadecimal). Only the low 16
// bits of unique count: with them 0 a number is chosen from the clock and
// raised until the name is new, and the file is created empty and closed;
// otherwise the name alone is made.
// Returns the number used, or 0: 111 when pathName is longer than 246
// characters, 267 when the directory does not exist.
std::uint32_t GetTempFileName(std::u16string_view pathName, std::u16string_view prefixString,
                              std::uint32_t unique, std::u16string* tempFileName);

// The full path of a path (current directory applied, "." and ".." resolved).
std::u16string GetFullPathName(std::u16string_view fileName);

// --- Listings -----------------------------------------------------------------

// WIN32_FIND_DATAW; times are FILETIMEs (100 ns units since 1601, UTC).
struct FindData {
  std::uint32_t fileAttributes = 0;
  std::uint64_t creationTime = 0;
  std::uint64_t lastAccessTime = 0;
  std::uint64_t lastWriteTime = 0;
  std::uint32_t fileSizeHigh = 0;
  std::uint32_t fileSizeLow = 0;
  std::u16string fileName;
};

// Lists the entries of a directory whose names match the last component of
// the pattern ("*" and "?", letter case ignored; "*.*" matches every name).
// A directory other than a drive root lists "." and ".." first; the rest
// come in the order of their upper-case names. 3 when the directory is
// missing, 2 when nothing matches; FindNextFile ends with 18.
Handle FindFirstFile(std::u16string_view fileName, FindData* findData);
bool FindNextFile(Handle find, FindData* findData);
bool FindClose(Handle find);

// --- The machine ----------------------------------------------------------------

// The type of a drive given by its root ("C:\", "C:" or "C:/"); an empty
// text means the root of the current directory. 1 for anything that is not
// the root of a drive of this machine (relative paths, network paths).
std::uint32_t GetDriveType(std::u16string_view rootPathName);

// The process's error mode; returns the previous one.
std::uint32_t SetErrorMode(std::uint32_t mode);
std::uint32_t GetErrorMode();

std::u16string GetSystemDirectory();   // "C:\windows\system32" by default
std::u16string GetWindowsDirectory();  // "C:\windows" by default

// SearchPathW: finds fileName (with extension appended when the name has
// none; extension begins with "."). An empty path searches the default
// order: the running program's directory (when it has one on this machine),
// the current directory, the system directory, the 16-bit system directory
// ("system" under the Windows directory), the Windows directory, then the
// machine's PATH. Otherwise path is a ";"-separated list of directories. A
// fileName with a directory part is only looked for there. Gives the full
// path, or nothing with 2.
std::optional<std::u16string> SearchPath(std::u16string_view path, std::u16string_view fileName,
                                         std::u16string_view extension);

// GetPrivateProfileStringW. Section and key compare case-insensitively;
// blanks around names and values and one pair of enclosing quotes around a
// value are dropped; lines that begin with ";" are comments. A missing
// entry, section or file gives the default (without trailing blanks) and 2.
// At most size - 1 characters and a terminator are written; the result is the
// number of characters written without the terminator. Without an appName
// (or keyName) the buffer receives the names of every section (or of every
// key of the section), each ended by a terminator, and one more terminator;
// when they do not fit, the result is size - 2. A file name without a
// directory is looked for in the Windows directory. The file is 8-bit text
// in the ANSI code page, or UTF-16LE or UTF-8 after a byte order mark.
std::uint32_t GetPrivateProfileString(std::optional<std::u16string_view> appName,
                                      std::optional<std::u16string_view> keyName,
                                      std::u16string_view defaultValue, char16_t* returnedString,
                                      std::uint32_t size, std::u16string_view fileName);

// --- Streams of the runtime library -------------------------------------------

// A file opened for appending, as the C runtime's fopen(path, "a") does:
// created when missing, reading and writing shared with others, buffered,
// flushed when closed. A read-only file cannot be opened (5).
class AppendStream {
 public:
  static std::unique_ptr<AppendStream> Open(std::u16string_view path);
  ~AppendStream();
  AppendStream(const AppendStream&) = delete;
  AppendStream& operator=(const AppendStream&) = delete;

  bool Write(const void* data, std::size_t size);
  void Close();

 private:
  explicit AppendStream(void* stream) : stream_(stream) {}
  void* stream_;
};

}  // namespace platform
