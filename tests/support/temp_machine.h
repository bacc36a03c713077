// A fresh emulated machine in a temporary directory, selected for this
// process (and the programs it runs) for the lifetime of the object.
#pragma once

#include <string>

namespace zentris::test {

class TempMachine {
 public:
  TempMachine();
  ~TempMachine();
  TempMachine(const TempMachine&) = delete;
  TempMachine& operator=(const TempMachine&) = delete;

  const std::string& Root() const { return root_; }
  // A fresh, empty Windows directory on the machine for the test's files
  // (C:\Temp of the new emulated machine; a new folder under the Windows
  // temporary directory on Win32).
  const std::u16string& TempDir() const { return tempDir_; }
  // The host path of a Windows path on this machine.
  std::string Host(const std::u16string& windowsPath) const;
  // Reads a whole host file ("" when missing).
  static std::string ReadFile(const std::string& hostPath);
  static void WriteFile(const std::string& hostPath, const std::string& bytes);
  // Puts a program of the build (probe-child, gateway-service) on the machine
  // under a Windows name, where CreateProcess can run it.
  void InstallProgram(const std::string& program, const std::u16string& windowsPath) const;
  // Rewrites the privileges line of machine.conf ("" for none, else names
  // separated by commas) and reloads the machine.
  void SetPrivileges(const std::string& names) const;
  // Rewrites one line of machine.conf's [machine] section ("path",
  // "privileges", ...) and reloads the machine.
  void SetSetting(const std::string& name, const std::string& value) const;

 private:
  std::string root_;
  std::u16string tempDir_;
};

// A temporary host directory, removed with everything in it.
class TempDirectory {
 public:
  TempDirectory();
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

void RemoveTree(const std::string& hostPath);

// Makes TMPDIR name `directory` for the object's lifetime: the machines and
// temporary directories made meanwhile lie there (on a disk, say).
class ScopedTemporaryDirectory {
 public:
  explicit ScopedTemporaryDirectory(const std::string& directory);
  ~ScopedTemporaryDirectory();
  ScopedTemporaryDirectory(const ScopedTemporaryDirectory&) = delete;
  ScopedTemporaryDirectory& operator=(const ScopedTemporaryDirectory&) = delete;

 private:
  bool had_;
  std::string before_;
};

// Whether a host directory lies on a file system that keeps its files on a
// disk (not a tmpfs or ramfs).
bool OnDisk(const std::string& directory);

// Kills the processes that run on the machine at `root` (services left
// running by a test).
void EndMachineProcesses(const std::string& root);

}  // namespace zentris::test
