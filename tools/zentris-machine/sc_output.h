// What sc.exe prints: a service's status and configuration in its layout,
// and its failure lines with the system's text for the status.
#pragma once

#include <optional>
#include <ostream>
#include <string_view>

#include "platform/services.h"
#include "platform/status.h"

namespace sc {

// SERVICE_NAME (and DISPLAY_NAME in a list of services), TYPE, STATE (and
// the controls it accepts, unless stopped), exit codes, CHECKPOINT,
// WAIT_HINT; with `extended` also PID and FLAGS.
void PrintStatus(std::ostream& out, std::u16string_view name, const platform::ServiceStatusProcess& status,
                 bool extended, std::optional<std::u16string_view> displayName = std::nullopt);

// The same as one JSON object: name, displayName (in a list), type,
// typeName, state, stateName, win32ExitCode, serviceExitCode, pid.
std::string StatusJson(std::u16string_view name, const platform::ServiceStatusProcess& status,
                       std::optional<std::u16string_view> displayName = std::nullopt);

void PrintConfig(std::ostream& out, std::u16string_view name, const platform::ServiceConfig& config);

// "[SC] CALL FAILED CODE:", a blank line, the status text, a blank line.
void PrintFailure(std::ostream& out, std::string_view call, platform::Status status);

// sc.exe's exit status for a failed call: its Win32 error number, of which a
// Linux parent sees the low byte; 1 where that byte is 0.
int FailureExitStatus(platform::Status status);

// "[SC] CALL SUCCESS".
void PrintSuccess(std::ostream& out, std::string_view call);

}  // namespace sc
