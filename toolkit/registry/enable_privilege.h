// Enabling a privilege in the access token of the setup's process.
#pragma once

#include <string_view>

namespace setup {

// 0 when the privilege is enabled in the process's token, 1 when that failed
// (also when the account does not hold it). Note the sense: 0 is success.
// The privilege stays enabled for the rest of the process's life.
int EnablePrivilege(std::u16string_view name);

}  // namespace setup
