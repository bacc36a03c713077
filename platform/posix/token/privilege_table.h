// The privileges a Windows system knows, with their locally unique
// identifiers (the values Windows gives them).
#pragma once

#include <optional>
#include <string_view>

#include "platform/privilege.h"

namespace platform::posix {

std::optional<Luid> PrivilegeLuid(std::u16string_view name);

}  // namespace platform::posix
