#ifdef _WIN32  // the computer itself is the machine: files live in a fresh temporary folder
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "platform/process.h"
#include "platform/text.h"
#include "support/temp_machine.h"
#include "win32/windows_include.h"

namespace zentris::test {
namespace {

std::filesystem::path HostFileName(const std::string& utf8) {
  std::u16string wide = platform::Utf8ToWide(utf8);
  return std::filesystem::path(std::wstring(wide.begin(), wide.end()));
}

// A new, empty folder under the Windows temporary directory.
std::u16string MakeTemporaryFolder(const char16_t* prefix) {
  wchar_t base[MAX_PATH + 1] = {};
  DWORD n = ::GetTempPathW(MAX_PATH + 1, base);
  if (n == 0 || n > MAX_PATH) throw std::runtime_error("GetTempPath failed");
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::u16string folder = platform::win32::FromWide(base) + prefix +
                            platform::Widen(std::to_string(::GetCurrentProcessId()) + "-" +
                                            std::to_string(++counter));
    if (::CreateDirectoryW(reinterpret_cast<LPCWSTR>(folder.c_str()), nullptr)) return folder;
    if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("cannot create a temporary folder");
}

}  // namespace

TempDirectory::TempDirectory() : path_(platform::WideToUtf8(MakeTemporaryFolder(u"zentris-test-"))) {}

TempDirectory::~TempDirectory() { RemoveTree(path_); }

void RemoveTree(const std::string& hostPath) {
  std::error_code ignored;
  std::filesystem::remove_all(HostFileName(hostPath), ignored);
}

TempMachine::TempMachine() {
  // A new emulated machine has a C:\Temp; so has the machine of the tests here.
  if (!::CreateDirectoryW(L"C:\\Temp", nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
    throw std::runtime_error("cannot create C:\\Temp");
  }
  tempDir_ = MakeTemporaryFolder(u"zentris-machine-");
  root_ = platform::WideToUtf8(tempDir_);
}

TempMachine::~TempMachine() { RemoveTree(root_); }

std::string TempMachine::Host(const std::u16string& windowsPath) const {
  return platform::WideToUtf8(windowsPath);
}

void TempMachine::SetPrivileges(const std::string&) const {
  // The account's privileges belong to Windows' own security policy.
  throw std::runtime_error("the privileges of the account cannot be changed by a test on Windows");
}

void TempMachine::InstallProgram(const std::string& program, const std::u16string& windowsPath) const {
  // The build's programs lie beside the test program.
  std::u16string self = platform::GetModuleFileName();
  std::u16string source = self.substr(0, self.find_last_of(u"\\") + 1) + platform::Utf8ToWide(program) + u".exe";
  std::filesystem::path target = HostFileName(Host(windowsPath));
  std::filesystem::create_directories(target.parent_path());
  std::filesystem::copy_file(std::filesystem::path(std::wstring(source.begin(), source.end())), target,
                             std::filesystem::copy_options::overwrite_existing);
}

std::string TempMachine::ReadFile(const std::string& hostPath) {
  std::ifstream in(HostFileName(hostPath), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void TempMachine::WriteFile(const std::string& hostPath, const std::string& bytes) {
  std::filesystem::path file = HostFileName(hostPath);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace zentris::test
#endif
