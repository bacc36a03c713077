// Which machine the process runs on. On the emulated machine this is a
// directory (the machine root); on Windows it is the computer itself.
#pragma once

#include <optional>
#include <string>

namespace platform {

// Chooses the machine root for this process and the processes it starts
// (the --machine option of the tools). Without a call, the ZENTRIS_MACHINE
// environment variable decides, else the default machine of the user.
void SelectMachine(const std::string& hostDirectory);

// Makes sure the machine exists and can be used, creating a default one on
// first use. On failure, gives a one-line reason naming the file.
std::optional<std::string> PrepareMachine();

// A short text naming the machine (its root directory), for messages.
std::string MachineName();

}  // namespace platform
