// The four exports of a setup library. A library's exports file names its
// three gates once:
//
//   ZENTRIS_SETUP_EXPORTS(ConnectorInstall, ConnectorUpgrade, ConnectorRemove)
//
// Install, Upgrade and Remove take the parameter text, the host callback and
// the context, and return a status; DllMain attaches and detaches the library
// (on the emulated machine the loader's constructor and destructor call it).
#pragma once

#include <cstdint>

#include "toolkit/setup/entry_frame.h"

#if defined(_WIN32)
#define ZENTRIS_EXPORT extern "C"
#define ZENTRIS_CDECL __cdecl
#define ZENTRIS_STDCALL __stdcall
#define ZENTRIS_DLLMAIN_ARGS void *module, unsigned long reason, void *reserved
#define ZENTRIS_LOAD_HOOKS
#else
#define ZENTRIS_EXPORT extern "C" __attribute__((visibility("default")))
#define ZENTRIS_CDECL
#define ZENTRIS_STDCALL
#define ZENTRIS_DLLMAIN_ARGS void *module, std::uint32_t reason, void *reserved
#define ZENTRIS_LOAD_HOOKS                                                            \
  __attribute__((constructor)) static void ZentrisLibraryLoaded() {                  \
    DllMain(nullptr, ::setup::kProcessAttach, nullptr);                              \
  }                                                                                  \
  __attribute__((destructor)) static void ZentrisLibraryUnloaded() {                 \
    DllMain(nullptr, ::setup::kProcessDetach, nullptr);                              \
  }
#endif

namespace setup {
inline constexpr unsigned kProcessDetach = 0;  // DLL_PROCESS_DETACH
inline constexpr unsigned kProcessAttach = 1;  // DLL_PROCESS_ATTACH
}  // namespace setup

#define ZENTRIS_SETUP_EXPORTS(installGate, upgradeGate, removeGate)                          \
  ZENTRIS_EXPORT std::int32_t ZENTRIS_CDECL Install(const char* text, HostCallback callback, \
                                                    std::int32_t context) {                  \
    return ::setup::RunEntryFrame(::setup::EntryPoint::kInstall, text, callback, context,    \
                                  installGate);                                              \
  }                                                                                          \
  ZENTRIS_EXPORT std::int32_t ZENTRIS_CDECL Upgrade(const char* text, HostCallback callback, \
                                                    std::int32_t context) {                  \
    return ::setup::RunEntryFrame(::setup::EntryPoint::kUpgrade, text, callback, context,    \
                                  upgradeGate);                                              \
  }                                                                                          \
  ZENTRIS_EXPORT std::int32_t ZENTRIS_CDECL Remove(const char* text, HostCallback callback,  \
                                                   std::int32_t context) {                   \
    return ::setup::RunEntryFrame(::setup::EntryPoint::kRemove, text, callback, context,     \
                                  removeGate);                                               \
  }                                                                                          \
  ZENTRIS_EXPORT int ZENTRIS_STDCALL DllMain(ZENTRIS_DLLMAIN_ARGS) {                         \
    (void)module;                                                                            \
    (void)reserved;                                                                          \
    if (reason == ::setup::kProcessAttach) ::setup::AttachLibrary();                         \
    if (reason == ::setup::kProcessDetach) ::setup::DetachLibrary();                         \
    return 1;                                                                                \
  }                                                                                          \
  ZENTRIS_LOAD_HOOKS
