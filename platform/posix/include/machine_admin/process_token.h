// The access token of this process on the emulated machine: the account
// holds the privileges machine.conf lists; each starts disabled.
#pragma once

#include <string_view>

namespace platform::posix {

// True when the privilege is enabled in this process's token and the account
// of the current machine holds it, as the calls that need it check.
bool PrivilegeEnabled(std::u16string_view name);

// Back to a fresh token with every privilege disabled (tests that switch
// machines within one process).
void ResetProcessToken();

}  // namespace platform::posix
