#ifdef _WIN32
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"
#include "setup_library.h"
#include "win32/windows_include.h"

namespace zentris {
namespace {

std::u16string HostDirectory() {
  std::u16string path = platform::GetModuleFileName();
  std::size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string::npos ? u"." : path.substr(0, slash);
}

bool EndsWithDll(const std::u16string& name) {
  return name.size() >= 4 && platform::EqualsIgnoreCase(name.substr(name.size() - 4), u".dll");
}

}  // namespace

std::unique_ptr<SetupLibrary> SetupLibrary::Load(const std::string& library, const char*,
                                                 std::string& reason) {
  std::u16string path = platform::Utf8ToWide(library);
  if (path.find_first_of(u"\\/") == std::u16string::npos) {
    std::u16string file = EndsWithDll(path) ? path : path + u".dll";
    // Beside the host in a build tree; in the library directory once installed.
    std::u16string host = HostDirectory();
    std::u16string installedDirectory = host + u"\\" + platform::Utf8ToWide(ZENTRIS_LIBRARY_DIR_FROM_HOST);
    path = host + u"\\" + file;
    if (platform::GetFileAttributes(path) == platform::kInvalidFileAttributes) {
      std::u16string installed = installedDirectory + u"\\" + file;
      if (platform::GetFileAttributes(installed) == platform::kInvalidFileAttributes) {
        reason = "cannot load the setup library " + library + ": no " + platform::WideToUtf8(file) + " in " +
                 platform::WideToUtf8(host) + " or " + platform::WideToUtf8(installedDirectory);
        return nullptr;
      }
      path = installed;
    }
  }
  HMODULE handle = ::LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
  std::string shown = platform::WideToUtf8(path);
  if (!handle) {
    reason = "cannot load the setup library " + shown + ": error " + std::to_string(::GetLastError());
    return nullptr;
  }
  return std::unique_ptr<SetupLibrary>(new SetupLibrary(handle, shown));
}

SetupLibrary::~SetupLibrary() { ::FreeLibrary(static_cast<HMODULE>(handle_)); }

SetupEntryFunction SetupLibrary::Entry(const char* name, std::string& reason) const {
  FARPROC symbol = ::GetProcAddress(static_cast<HMODULE>(handle_), name);
  if (!symbol) {
    reason = "the setup library " + path_ + " has no entry point " + name;
    return nullptr;
  }
  return reinterpret_cast<SetupEntryFunction>(reinterpret_cast<void*>(symbol));
}

}  // namespace zentris
#endif
