#ifndef _WIN32
#include "support/terminal_program.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "support/run_program.h"

namespace zentris::test {

TerminalResult RunOnTerminal(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
  TerminalResult result;
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return result;
  const std::string terminal = ptsname(master);
  std::vector<std::string> args = argv;
  args[0] = BinPath(args[0]);
  std::vector<char*> raw;
  for (auto& arg : args) raw.push_back(arg.data());
  raw.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // The child: a session of its own, whose controlling terminal is the new one.
    setsid();
    int slave = open(terminal.c_str(), O_RDWR);
    if (slave < 0) _exit(126);
    struct termios mode;
    tcgetattr(slave, &mode);
    cfmakeraw(&mode);
    tcsetattr(slave, TCSANOW, &mode);
    for (int fd = 0; fd < 3; ++fd) dup2(slave, fd);
    if (slave > 2) close(slave);
    for (const auto& entry : environment) putenv(const_cast<char*>(entry.c_str()));
    execv(raw[0], raw.data());
    _exit(127);
  }
  if (pid < 0) {
    close(master);
    return result;
  }
  char buffer[4096];
  for (;;) {
    ssize_t got = read(master, buffer, sizeof buffer);
    if (got > 0) {
      result.transcript.append(buffer, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once every holder of the terminal has closed it
    }
  }
  close(master);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace zentris::test
#endif
