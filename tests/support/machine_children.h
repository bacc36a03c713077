// Files made and looked for through the platform, and children made with
// fork() that act as other processes of the same emulated machine: what the
// tests of the name indexes and the gate's change ring set up alike.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"
#include "platform/unique_handle.h"

namespace zentris::test {

// Runs `work` in a child process (with a gate descriptor of its own), which
// exits with its result; -1 when it did not exit.
inline int InChild(const std::function<int()>& work) {
  pid_t pid = fork();
  if (pid == 0) _exit(work());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Creates (or, with kOpenAlways, opens) the file at a Windows path.
inline bool CreateEmptyFile(const std::u16string& path, std::uint32_t disposition = platform::kCreateAlways,
                            std::uint32_t share = 0) {
  platform::UniqueFileHandle file(platform::CreateFile(path, platform::kGenericWrite, share, disposition, 0));
  return static_cast<bool>(file);
}

inline bool Exists(const std::u16string& path) {
  return platform::GetFileAttributes(path) != platform::kInvalidFileAttributes;
}

// Makes the directory `dir` with the empty files `names` in it.
inline void MakeDirectoryOf(const std::u16string& dir, const std::vector<std::u16string>& names) {
  EXPECT_TRUE(platform::CreateDirectory(dir));
  for (const auto& name : names) EXPECT_TRUE(CreateEmptyFile(dir + u"\\" + name)) << platform::WideToUtf8(name);
}

}  // namespace zentris::test
