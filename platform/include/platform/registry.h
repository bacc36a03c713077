// The registry, with Win32 semantics: HKEY_LOCAL_MACHINE and the keys below
// it, names compared without regard to letter case and kept as created,
// value data passed as the Win32 calls pass it (REG_SZ as UTF-16LE bytes
// with the terminating NUL), Win32 status codes as results.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/access_rights.h"
#include "platform/status.h"

namespace platform {

using KeyHandle = void*;

// The predefined root key of the machine's configuration. Closing it is
// allowed and does nothing.
KeyHandle HkeyLocalMachine();

// Value types (REG_*).
enum : std::uint32_t {
  kRegNone = 0,
  kRegSz = 1,
  kRegExpandSz = 2,
  kRegBinary = 3,
  kRegDword = 4,
  kRegDwordBigEndian = 5,
  kRegLink = 6,
  kRegMultiSz = 7,
  kRegResourceList = 8,
  kRegFullResourceDescriptor = 9,
  kRegResourceRequirementsList = 10,
  kRegQword = 11,
};

// Dispositions of RegCreateKeyEx (REG_CREATED_NEW_KEY, REG_OPENED_EXISTING_KEY).
enum : std::uint32_t {
  kRegCreatedNewKey = 1,
  kRegOpenedExistingKey = 2,
};

// Options of RegCreateKeyEx; only the non-volatile kind is kept.
enum : std::uint32_t {
  kRegOptionNonVolatile = 0,
};

// Access rights (KEY_*) and the generic rights that map onto them.
enum : std::uint32_t {
  kKeyQueryValue = 0x0001,
  kKeySetValue = 0x0002,
  kKeyCreateSubKey = 0x0004,
  kKeyEnumerateSubKeys = 0x0008,
  kKeyNotify = 0x0010,
  kKeyCreateLink = 0x0020,
  kKeyRead = 0x20019,
  kKeyWrite = 0x20006,
  kKeyAllAccess = 0xF003F,
  kMaximumAllowed = 0x02000000,
};

// Key names hold at most 256 characters, value names 16,383, and keys lie at
// most 512 levels below HKEY_LOCAL_MACHINE; a call that meets a longer name
// or would make a deeper key fails with kInvalidParameter (87).

// RegOpenKeyEx: opens an existing key below `key` (2 when it is missing). An
// empty `subKey` opens a new handle to `key` itself.
Status RegOpenKeyEx(KeyHandle key, std::u16string_view subKey, std::uint32_t options,
                    std::uint32_t access, KeyHandle* result);

// RegCreateKeyEx: creates the key and any missing parents, or opens it when
// it exists; `disposition` (may be null) tells which. No security
// attributes: keys get the default security. A name too long or a level too
// deep fails the call after the parents before it were made, as on Win32.
Status RegCreateKeyEx(KeyHandle key, std::u16string_view subKey, std::u16string_view keyClass,
                      std::uint32_t options, std::uint32_t access, KeyHandle* result,
                      std::uint32_t* disposition);

// RegQueryValueEx: an empty name is the key's default value. `type`, `data`
// and `size` may each be null, except that `data` needs `size`. When `data`
// is null the size is reported; when the buffer is too small the result is
// kMoreData (234), `*size` is the size needed and the buffer is left as it was.
Status RegQueryValueEx(KeyHandle key, std::u16string_view valueName, std::uint32_t* type,
                       std::uint8_t* data, std::uint32_t* size);

// RegSetValueEx: stores `size` bytes of `data` as given, under `type`.
Status RegSetValueEx(KeyHandle key, std::u16string_view valueName, std::uint32_t type,
                     const std::uint8_t* data, std::uint32_t size);

// RegDeleteValue: 2 when the value is missing.
Status RegDeleteValue(KeyHandle key, std::u16string_view valueName);

// RegDeleteKey: deletes the key and its values; 5 while it has subkeys, 2
// when it is missing. Handles still open on it then report kKeyDeleted
// (1018) on every use but RegCloseKey.
Status RegDeleteKey(KeyHandle key, std::u16string_view subKey);
// RegDeleteTree: deletes the key `subKey` with every key and value below it,
// as one change; with an empty `subKey`, the keys and values below `key`
// itself. 2 when the key is missing, 5 for HKEY_LOCAL_MACHINE itself.
Status RegDeleteTree(KeyHandle key, std::u16string_view subKey);

// RegEnumKeyEx: the name of the subkey at `index` (in the order of their
// upper-cased names), kNoMoreItems (259) past the last.
Status RegEnumKeyEx(KeyHandle key, std::uint32_t index, std::u16string* name);

// RegEnumValue: the value at `index` (in the order they were first set),
// with the buffer rules of RegQueryValueEx for `data` and `size`.
Status RegEnumValue(KeyHandle key, std::uint32_t index, std::u16string* name, std::uint32_t* type,
                    std::uint8_t* data, std::uint32_t* size);

// RegQueryInfoKey: counts and longest lengths (names in characters, data in
// bytes).
struct RegKeyInfo {
  std::uint32_t subKeys = 0;
  std::uint32_t maxSubKeyLength = 0;
  std::uint32_t values = 0;
  std::uint32_t maxValueNameLength = 0;
  std::uint32_t maxValueDataLength = 0;
};
Status RegQueryInfoKey(KeyHandle key, RegKeyInfo* info);

// RegCloseKey: kInvalidHandle (6) for a handle that is not open.
Status RegCloseKey(KeyHandle key);

// RegFlushKey: returns once every change made to the registry so far, by
// any process of the machine, is on the disk (the machine writes its
// registry lazily otherwise, as Windows does). kInvalidHandle (6) for a
// handle that is not open.
Status RegFlushKey(KeyHandle key);

// Flags of RegRestoreKey (REG_*).
enum : std::uint32_t {
  kRegWholeHiveVolatile = 0x1,
  kRegRefreshHive = 0x2,
  kRegNoLazyFlush = 0x4,
  kRegForceRestore = 0x8,
};

// RegRestoreKey: makes the values and subkeys of `key` those of the hive
// file `file` (a path on the machine), every value byte for byte, in one
// step: on any failure nothing has changed. Needs SeRestorePrivilege enabled
// in the process's token (kPrivilegeNotHeld, 1314). A missing file gives 2
// (3 when its directory is missing), a file that is no hive 1017, a damaged
// hive 1015. Of the flags only kRegForceRestore and kRegNoLazyFlush are
// taken, and change nothing here; HKEY_LOCAL_MACHINE itself holds the whole
// registry and cannot be replaced (5).
Status RegRestoreKey(KeyHandle key, std::u16string_view file, std::uint32_t flags);

// RegSaveKey with default security: writes `key` and everything below it as
// a new hive file; 183 when `file` exists. Needs SeBackupPrivilege enabled
// (1314). The file is in hive format 1.3, whose values hold up to about 1 MB
// each: a key with a larger value is not saved (1016).
Status RegSaveKey(KeyHandle key, std::u16string_view file);

}  // namespace platform
