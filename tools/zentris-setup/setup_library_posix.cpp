#ifndef _WIN32
#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "setup_library.h"

namespace zentris {
namespace {

std::string HostDirectory(const char* hostProgram) {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string(hostProgram);
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

std::unique_ptr<SetupLibrary> SetupLibrary::Load(const std::string& library, const char* hostProgram,
                                                 std::string& reason) {
  std::string path = library;
  if (library.find('/') == std::string::npos) {
    path = HostDirectory(hostProgram) + "/" + library;
    if (path.size() < 3 || path.compare(path.size() - 3, 3, ".so") != 0) path += ".so";
  }
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    reason = "cannot load the setup library " + path + ": " + (why ? why : "unknown error");
    return nullptr;
  }
  return std::unique_ptr<SetupLibrary>(new SetupLibrary(handle, path));
}

SetupLibrary::~SetupLibrary() { dlclose(handle_); }

SetupEntryFunction SetupLibrary::Entry(const char* name, std::string& reason) const {
  void* symbol = dlsym(handle_, name);
  if (!symbol) {
    reason = "the setup library " + path_ + " has no entry point " + name;
    return nullptr;
  }
  return reinterpret_cast<SetupEntryFunction>(symbol);
}

}  // namespace zentris
#endif
