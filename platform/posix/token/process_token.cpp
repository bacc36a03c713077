#include "machine_admin/process_token.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "machine_admin/machine.h"
#include "platform/privilege.h"
#include "platform/text.h"
#include "token/privilege_table.h"

namespace platform {

struct TokenObject {
  std::uint32_t access = 0;
};

namespace {

struct TokenState {
  std::mutex mutex;
  std::set<std::uint32_t> enabled;  // low parts: every known identifier has high part 0
  std::set<std::uint32_t> removed;
  std::set<TokenObject*> open;
};

// The process's token: process state, as long as the process runs.
TokenState& State() {
  static TokenState state;
  return state;
}

std::vector<std::uint32_t> HeldByAccount() {
  std::vector<std::uint32_t> held;
  const auto* machine = posix::CurrentMachine();
  if (!machine) return held;
  for (const auto& name : machine->Config().privileges) {
    if (auto luid = posix::PrivilegeLuid(Utf8ToWide(name))) held.push_back(luid->lowPart);
  }
  return held;
}

bool Contains(const std::vector<std::uint32_t>& list, std::uint32_t id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

}  // namespace

bool OpenProcessToken(std::uint32_t desiredAccess, TokenHandle* token) {
  if (!token) {
    SetLastError(kInvalidParameter);
    return false;
  }
  auto& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  auto* opened = new TokenObject{desiredAccess};
  state.open.insert(opened);
  *token = opened;
  SetLastError(kSuccess);
  return true;
}

bool LookupPrivilegeValue(std::u16string_view systemName, std::u16string_view name, Luid* luid) {
  if (!luid) {
    SetLastError(kInvalidParameter);
    return false;
  }
  if (!systemName.empty()) {
    // Only the local system is known here.
    SetLastError(kBadNetPath);
    return false;
  }
  auto found = posix::PrivilegeLuid(name);
  if (!found) {
    SetLastError(kNoSuchPrivilege);
    return false;
  }
  *luid = *found;
  SetLastError(kSuccess);
  return true;
}

bool AdjustTokenPrivileges(TokenHandle token, bool disableAll,
                           std::span<const LuidAndAttributes> newState) {
  auto& state = State();
  std::vector<std::uint32_t> held = HeldByAccount();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!state.open.count(token)) {
    SetLastError(kInvalidHandle);
    return false;
  }
  if (!(token->access & kTokenAdjustPrivileges)) {
    SetLastError(kAccessDenied);
    return false;
  }
  if (disableAll) {
    state.enabled.clear();
    SetLastError(kSuccess);
    return true;
  }
  bool allAssigned = true;
  for (const auto& entry : newState) {
    std::uint32_t id = entry.luid.lowPart;
    bool inToken = entry.luid.highPart == 0 && Contains(held, id) && !state.removed.count(id);
    if (!inToken) {
      allAssigned = false;
      continue;
    }
    if (entry.attributes & kSePrivilegeRemoved) {
      state.removed.insert(id);
      state.enabled.erase(id);
    } else if (entry.attributes & kSePrivilegeEnabled) {
      state.enabled.insert(id);
    } else {
      state.enabled.erase(id);
    }
  }
  SetLastError(allAssigned ? kSuccess : kNotAllAssigned);
  return true;
}

bool CloseHandle(TokenHandle token) {
  auto& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!state.open.erase(token)) {
    SetLastError(kInvalidHandle);
    return false;
  }
  delete token;
  SetLastError(kSuccess);
  return true;
}

namespace posix {

bool PrivilegeEnabled(std::u16string_view name) {
  auto luid = PrivilegeLuid(name);
  if (!luid) return false;
  std::vector<std::uint32_t> held = HeldByAccount();
  auto& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.enabled.count(luid->lowPart) && Contains(held, luid->lowPart);
}

void ResetProcessToken() {
  auto& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.enabled.clear();
  state.removed.clear();
}

}  // namespace posix
}  // namespace platform
