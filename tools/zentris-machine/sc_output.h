// What sc.exe prints: a service's status and configuration in its layout,
// and its failure lines with the system's text for the status.
#pragma once

#include <ostream>
#include <string_view>

#include "platform/services.h"
#include "platform/status.h"

namespace sc {

// SERVICE_NAME, TYPE, STATE (and the controls it accepts, unless stopped),
// exit codes, CHECKPOINT, WAIT_HINT; with `extended` also PID and FLAGS.
void PrintStatus(std::ostream& out, std::u16string_view name, const platform::ServiceStatusProcess& status,
                 bool extended);

void PrintConfig(std::ostream& out, std::u16string_view name, const platform::ServiceConfig& config);

// "[SC] CALL FAILED CODE:", a blank line, the status text, a blank line.
void PrintFailure(std::ostream& out, std::string_view call, platform::Status status);

// "[SC] CALL SUCCESS".
void PrintSuccess(std::ostream& out, std::string_view call);

}  // namespace sc
