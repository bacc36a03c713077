#ifndef _WIN32  // the emulated machine and POSIX processes
#include "support/temp_machine.h"

#include <linux/magic.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <iterator>
#include <stdexcept>

#include "machine_admin/machine.h"
#include "machine_admin/process_token.h"
#include "platform/machine.h"

namespace zentris::test {

TempDirectory::TempDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zentris-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDirectory::~TempDirectory() { RemoveTree(path_); }

void EndMachineProcesses(const std::string& root) {
  // A service left running (or stalled on purpose) would outlive its machine.
  const std::string marker = "ZENTRIS_MACHINE=" + root;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    pid_t pid = static_cast<pid_t>(std::stol(name));
    if (pid == getpid()) continue;
    std::string environment = TempMachine::ReadFile(entry.path().string() + "/environ");
    std::size_t at = 0;
    while (at < environment.size()) {
      std::size_t end = environment.find('\0', at);
      if (end == std::string::npos) end = environment.size();
      if (environment.compare(at, end - at, marker) == 0) {
        kill(pid, SIGKILL);
        break;
      }
      at = end + 1;
    }
  }
}

void RemoveTree(const std::string& hostPath) {
  std::error_code ignored;
  std::filesystem::remove_all(hostPath, ignored);
}

ScopedTemporaryDirectory::ScopedTemporaryDirectory(const std::string& directory) {
  const char* was = getenv("TMPDIR");
  had_ = was != nullptr;
  if (had_) before_ = was;
  setenv("TMPDIR", directory.c_str(), 1);
}

ScopedTemporaryDirectory::~ScopedTemporaryDirectory() {
  if (had_) {
    setenv("TMPDIR", before_.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

bool OnDisk(const std::string& directory) {
  struct statfs fs {};
  return statfs(directory.c_str(), &fs) == 0 && fs.f_type != TMPFS_MAGIC && fs.f_type != RAMFS_MAGIC;
}

TempMachine::TempMachine() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zentris-machine-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  platform::SelectMachine(root_);
  if (auto error = platform::PrepareMachine()) throw std::runtime_error(*error);
  tempDir_ = u"C:\\Temp";
}

TempMachine::~TempMachine() {
  EndMachineProcesses(root_);
  RemoveTree(root_);
  platform::posix::ResetCurrentMachine();
  // Privileges enabled on this machine are not enabled on the next one.
  platform::posix::ResetProcessToken();
}

std::string TempMachine::Host(const std::u16string& windowsPath) const {
  const auto* machine = platform::posix::CurrentMachine();
  auto host = machine ? machine->HostPath(windowsPath) : std::nullopt;
  return host.value_or(std::string());
}

void TempMachine::SetPrivileges(const std::string& names) const { SetSetting("privileges", names); }

void TempMachine::SetSetting(const std::string& name, const std::string& value) const {
  std::string conf = root_ + "/machine.conf";
  std::string text = ReadFile(conf);
  std::size_t at = text.find("\n" + name + "=");
  if (at == std::string::npos) throw std::runtime_error("no " + name + " line in " + conf);
  std::size_t end = text.find('\n', at + 1);
  text.replace(at + 1, end - at - 1, name + "=" + value);
  WriteFile(conf, text);
  platform::posix::ResetCurrentMachine();
}

std::string TempMachine::ReadFile(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) return {};
  std::ostringstream bytes;  // whole buffers at a time: some files are megabytes
  bytes << in.rdbuf();
  return bytes.str();
}

void TempMachine::InstallProgram(const std::string& program, const std::u16string& windowsPath) const {
  std::filesystem::path target = Host(windowsPath);
  std::filesystem::create_directories(target.parent_path());
  std::filesystem::copy_file(std::string(ZENTRIS_BIN_DIR) + "/" + program, target,
                             std::filesystem::copy_options::overwrite_existing);
}

void TempMachine::WriteFile(const std::string& hostPath, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(hostPath).parent_path());
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace zentris::test
#endif
