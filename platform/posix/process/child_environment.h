// The variables through which a child started by CreateProcess learns its
// machine, its Windows command line and its program's Windows path.
#pragma once

namespace platform::posix {

inline constexpr const char* kMachineVariable = "ZENTRIS_MACHINE";
inline constexpr const char* kCommandLineVariable = "ZENTRIS_COMMAND_LINE";
inline constexpr const char* kImagePathVariable = "ZENTRIS_IMAGE_PATH";
// The process id of the parent that set the two above: a process believes
// them only when it is that parent's child (a program that exec()s another
// keeps them; one that starts a child of its own does not pass them on).
inline constexpr const char* kParentVariable = "ZENTRIS_PARENT_PID";

}  // namespace platform::posix
