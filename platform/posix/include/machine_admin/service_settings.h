// Settings of the emulated machine's services that Windows keeps in each
// service's security descriptor, for tests and for the machine's owner.
#pragma once

#include <string_view>

namespace platform::posix {

// Makes the machine refuse (or allow again) the deletion of the service
// NAME: DeleteService then fails with access denied. False with the last
// status set when there is no such service.
bool SetServiceDeletionRefused(std::u16string_view name, bool refused);

}  // namespace platform::posix
