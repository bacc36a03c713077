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

// dlerror() begins with the path it could not load; the message names it once.
std::string Reason(const std::string& path) {
  const char* error = dlerror();
  std::string why = error ? error : "unknown error";
  if (why.compare(0, path.size() + 2, path + ": ") == 0) why.erase(0, path.size() + 2);
  return why;
}

}  // namespace

std::unique_ptr<SetupLibrary> SetupLibrary::Load(const std::string& library, const char* hostProgram,
                                                 std::string& reason) {
  std::string path = library;
  if (library.find('/') == std::string::npos) {
    std::string file = library;
    if (file.size() < 3 || file.compare(file.size() - 3, 3, ".so") != 0) file += ".so";
    // Beside the host in a build tree; in the library directory once installed.
    std::string host = HostDirectory(hostProgram);
    std::string installedDirectory = host + "/" ZENTRIS_LIBRARY_DIR_FROM_HOST;
    path = host + "/" + file;
    if (access(path.c_str(), F_OK) != 0) {
      std::string installed = installedDirectory + "/" + file;
      if (access(installed.c_str(), F_OK) != 0) {
        reason = "cannot load the setup library " + library + ": no " + file + " in " + host + " or " +
                 installedDirectory;
        return nullptr;
      }
      path = installed;
    }
  }
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    reason = "cannot load the setup library " + path + ": " + Reason(path);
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
