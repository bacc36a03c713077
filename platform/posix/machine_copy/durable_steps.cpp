#include "durable_steps.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "../../common/file_fault_check.h"
#include "platform/text.h"
#include "unique_fd.h"

namespace platform::posix::machine_copy {
namespace {

MachineError Reason(const std::string& what, const std::string& path) {
  return MachineError{"cannot " + what + " " + path + ": " + std::strerror(errno)};
}

Expected<void> FlushOpen(const std::string& path, int flags, const char* operation) {
  if (HostStepFaulted(operation, path)) return Reason("flush", path);
  UniqueFd fd(open(path.c_str(), flags | O_CLOEXEC));
  if (!fd) return Reason("open", path);
  if (fsync(fd.Get()) != 0) return Reason("flush", path);
  return {};
}

}  // namespace

bool HostStepFaulted(const char* operation, const std::string& path) {
  if (!FileOperationFaulted(Utf8ToWide(operation), Utf8ToWide(path))) return false;
  errno = EIO;
  return true;
}

std::string ParentFolder(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

Expected<void> FlushDirectory(const std::string& directory) {
  return FlushOpen(directory, O_RDONLY | O_DIRECTORY, "fsync");
}

Expected<void> FlushFileSystem(const std::string& path) {
  if (HostStepFaulted("syncfs", path)) return Reason("flush the file system of", path);
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return Reason("open", path);
  if (syncfs(fd.Get()) != 0) return Reason("flush the file system of", path);
  return {};
}

Expected<void> WriteFileDurably(const std::string& path, const std::string& bytes) {
  const std::string temporary = path + ".new";
  {
    if (HostStepFaulted("create", temporary)) return Reason("create", temporary);
    UniqueFd fd(open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd) return Reason("create", temporary);
    bool written = !HostStepFaulted("write", temporary);
    for (std::size_t done = 0; written && done < bytes.size();) {
      ssize_t put = write(fd.Get(), bytes.data() + done, bytes.size() - done);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0)
        written = false;
      else
        done += static_cast<std::size_t>(put);
    }
    if (written && HostStepFaulted("fsync", temporary)) written = false;
    if (!written || fsync(fd.Get()) != 0) {
      MachineError error = Reason("write", temporary);
      unlink(temporary.c_str());
      return error;
    }
  }
  if (auto renamed = RenameDurably(temporary, path); !renamed) {
    unlink(temporary.c_str());
    return renamed;
  }
  return {};
}

Expected<void> RenameDurably(const std::string& from, const std::string& to) {
  if (HostStepFaulted("rename", to) || rename(from.c_str(), to.c_str()) != 0) {
    return Reason("rename " + from + " to", to);
  }
  if (auto flushed = FlushDirectory(ParentFolder(to)); !flushed) return flushed;
  if (ParentFolder(from) == ParentFolder(to)) return {};
  return FlushDirectory(ParentFolder(from));
}

Expected<void> ExchangeDurably(const std::string& first, const std::string& second) {
  if (HostStepFaulted("exchange", second) ||
      renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) != 0) {
    return Reason("swap " + first + " and", second);
  }
  if (auto flushed = FlushDirectory(ParentFolder(first)); !flushed) return flushed;
  if (ParentFolder(first) == ParentFolder(second)) return {};
  return FlushDirectory(ParentFolder(second));
}

}  // namespace platform::posix::machine_copy
