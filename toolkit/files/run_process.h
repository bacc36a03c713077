// Running a program from a command line and waiting for it.
#pragma once

#include <string>

namespace files {

// Starts the program named by the command line's first token (split by the
// platform's rules: nothing is quoted here). With wait 1 it waits for the end
// and gives the exit code, or 110 when the end cannot be observed; with wait
// 0 it gives 0 once the child has started. A failed start gives the
// platform's status code.
int RunProcess(const std::u16string& commandLine, int wait);

}  // namespace files
