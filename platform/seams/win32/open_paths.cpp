// The paths that open file handles were opened with, kept while a test's
// file fault hook is installed, so the hook sees the path for calls on a
// handle.
#include <map>
#include <mutex>

#include "file_fault.h"
#include "platform/test_seams.h"

namespace platform::win32 {
namespace {

std::mutex& PathsMutex() {
  static std::mutex m;
  return m;
}
std::map<Handle, std::u16string>& OpenPaths() {
  static std::map<Handle, std::u16string> paths;
  return paths;
}

}  // namespace

bool FaultedOnHandle(std::u16string_view operation, Handle file) {
  if (!FileFaultOverride()) return false;
  std::u16string path;
  {
    std::lock_guard<std::mutex> lock(PathsMutex());
    auto found = OpenPaths().find(file);
    if (found == OpenPaths().end()) return false;
    path = found->second;
  }
  return FileOperationFaulted(operation, path);
}

void RememberOpenPath(Handle file, std::u16string_view path) {
  if (!FileFaultOverride()) return;
  std::lock_guard<std::mutex> lock(PathsMutex());
  OpenPaths()[file] = std::u16string(path);
}

void ForgetOpenPath(Handle file) {
  std::lock_guard<std::mutex> lock(PathsMutex());
  OpenPaths().erase(file);
}

}  // namespace platform::win32
