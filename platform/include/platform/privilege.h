// Privileges of the process's access token, with Win32 semantics: a
// privilege the account holds starts disabled and must be enabled before the
// calls that need it (RegRestoreKey, RegSaveKey) succeed.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/status.h"

namespace platform {

// An open access token. Distinct from the other handle types so that its
// CloseHandle cannot be confused with theirs.
struct TokenObject;
using TokenHandle = TokenObject*;

// Token access rights (TOKEN_*).
enum : std::uint32_t {
  kTokenAdjustPrivileges = 0x0020,
  kTokenQuery = 0x0008,
};

// Privilege attributes (SE_PRIVILEGE_*).
enum : std::uint32_t {
  kSePrivilegeEnabledByDefault = 0x00000001,
  kSePrivilegeEnabled = 0x00000002,
  kSePrivilegeRemoved = 0x00000004,
};

struct Luid {
  std::uint32_t lowPart = 0;
  std::int32_t highPart = 0;
  friend bool operator==(const Luid&, const Luid&) = default;
};

struct LuidAndAttributes {
  Luid luid;
  std::uint32_t attributes = 0;
};

// OpenProcessToken(GetCurrentProcess(), access, &token): the token of the
// calling process. FALSE with kInvalidParameter for a null `token`.
bool OpenProcessToken(std::uint32_t desiredAccess, TokenHandle* token);

// LookupPrivilegeValueW: the identifier of a privilege name (compared without
// regard to case) on the local system; `systemName` must be empty. FALSE
// with kNoSuchPrivilege (1313) for a name that is no privilege.
bool LookupPrivilegeValue(std::u16string_view systemName, std::u16string_view name, Luid* luid);

// AdjustTokenPrivileges without the previous state: enables (kSePrivilegeEnabled),
// disables (0) or removes (kSePrivilegeRemoved) each listed privilege, or
// disables all when `disableAll`. The token needs kTokenAdjustPrivileges
// (FALSE, 5). It succeeds even when some privilege is not held by the
// account: the last status is then kNotAllAssigned (1300), else 0.
bool AdjustTokenPrivileges(TokenHandle token, bool disableAll,
                           std::span<const LuidAndAttributes> newState);

// CloseHandle for a token: FALSE with kInvalidHandle for one not open.
bool CloseHandle(TokenHandle token);

}  // namespace platform
