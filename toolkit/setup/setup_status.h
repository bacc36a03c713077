// The codes a connector procedure throws at its first fatal failure and that
// the entry points return.
#pragma once

namespace setup {

struct SetupStatus {
  int code;
};

inline constexpr int kSetupOk = 0;
inline constexpr int kSetupMissing = -7;       // a thing that must exist is missing; a service step failed
inline constexpr int kSetupWriteFailed = -9;   // creating or writing something failed
inline constexpr int kSetupNoNotesLibrary = -12;  // nnotes.dll is not on the search path

[[noreturn]] inline void Fail(int code) { throw SetupStatus{code}; }

}  // namespace setup
