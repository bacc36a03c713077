// LZ expansion (lz32): a file in the Microsoft "SZDD" compressed format is
// expanded as it is copied, any other file is copied as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/handle.h"
#include "platform/szdd.h"

namespace platform {

// An LZ file handle: above 0, or one of the errors below.
using LzHandle = int;

// OpenFile styles (OF_*) that LZOpenFile takes.
inline constexpr std::uint16_t kOfRead = 0x0000;
inline constexpr std::uint16_t kOfWrite = 0x0001;
inline constexpr std::uint16_t kOfReadWrite = 0x0002;
inline constexpr std::uint16_t kOfShareCompat = 0x0000;
inline constexpr std::uint16_t kOfShareExclusive = 0x0010;
inline constexpr std::uint16_t kOfShareDenyWrite = 0x0020;
inline constexpr std::uint16_t kOfShareDenyRead = 0x0030;
inline constexpr std::uint16_t kOfShareDenyNone = 0x0040;
inline constexpr std::uint16_t kOfCreate = 0x1000;

// The LZERROR_* results.
inline constexpr int kLzErrorBadInHandle = -1;
inline constexpr int kLzErrorBadOutHandle = -2;
inline constexpr int kLzErrorRead = -3;
inline constexpr int kLzErrorWrite = -4;
inline constexpr int kLzErrorGlobalAlloc = -5;
inline constexpr int kLzErrorGlobalLock = -6;
inline constexpr int kLzErrorBadValue = -7;
inline constexpr int kLzErrorUnknownAlg = -8;

// LZOpenFile opens through OpenFile, whose OFSTRUCT holds a full path of at
// most this many characters (OFS_MAXPATHNAME, 128, with its terminator).
inline constexpr std::size_t kLzMaxPathLength = 127;

// LZOpenFileW. With kOfRead (and a share flag) the file is opened for
// reading and its first bytes decide whether it is compressed; with
// kOfCreate it is created, or truncated when it exists, for writing.
// Returns a handle, or kLzErrorBadInHandle when the file cannot be opened
// (GetLastError tells why: 2, 3, 5 for a read-only or directory target, 32
// when another open forbids it, 13 for a full path longer than
// kLzMaxPathLength), kLzErrorUnknownAlg for an SZDD file of an
// unknown mode.
LzHandle LZOpenFile(std::u16string_view fileName, std::uint16_t style);

// LZCopy: copies the whole source into the destination, expanding it when
// it is compressed. Returns the bytes written, or kLzErrorBadInHandle,
// kLzErrorBadOutHandle, kLzErrorRead, kLzErrorWrite. A compressed source
// whose data ends early is expanded as far as it goes, and the bytes
// written are returned as for any other copy.
std::int32_t LZCopy(LzHandle source, LzHandle destination);

// LZClose; a handle that is not open is ignored.
void LZClose(LzHandle handle);

// Whether the expansion runs in this process (the emulated machine), so that
// LZCopyFromStream can expand stored bytes as they are read. Win32's LZ32
// expands files alone.
bool LzExpandsInProcess();

// Where LzExpandsInProcess: the stored bytes of a file, read from `stored`
// piece by piece and expanded into an open file (SZDD bytes expanded, any
// others copied as they are) through the 4096-byte window, as LZCopy expands
// a file: the bytes written, kLzErrorUnknownAlg where LZOpenFile would
// refuse the bytes, kLzErrorRead or kLzErrorWrite. Elsewhere
// kLzErrorBadInHandle.
std::int32_t LZCopyFromStream(szdd::ByteReader& stored, Handle destination);

}  // namespace platform
