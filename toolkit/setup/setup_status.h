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

// What each failure status means, for a host to tell its user.
struct StatusMeaning {
  int code;
  const char* meaning;
};
inline constexpr StatusMeaning kStatusMeanings[] = {
    {kSetupMissing,
     "something that must already exist is missing, or a service could not be stopped, upgraded or removed"},
    {kSetupWriteFailed,
     "creating or writing something failed: a directory, the package's files, a registry value, "
     "the restore privilege, a rule hive or the service's registration"},
    {kSetupNoNotesLibrary, "the Lotus Notes server library nnotes.dll is not on the search path"},
};

[[noreturn]] inline void Fail(int code) { throw SetupStatus{code}; }

}  // namespace setup
