// CreateProcess: finds the program, builds its argv and environment, and
// spawns it on the host.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "../../common/command_line_rules.h"
#include "../files/fault.h"
#include "../files/host_files.h"
#include "child_environment.h"
#include "child_process.h"
#include "machine_admin/machine.h"
#include "platform/process.h"
#include "platform/text.h"
#include "program_lookup.h"

extern char** environ;

namespace platform {
namespace {

bool NamedVariable(const std::string& entry, const char* name) {
  std::size_t length = std::char_traits<char>::length(name);
  return entry.size() > length && entry.compare(0, length, name) == 0 && entry[length] == '=';
}

std::vector<std::string> ChildEnvironment(std::optional<std::u16string_view> block,
                                          const std::u16string& commandLine,
                                          const std::u16string& imagePath) {
  std::vector<std::string> entries;
  if (block) {
    std::u16string_view rest = *block;
    while (!rest.empty() && rest[0] != u'\0') {
      std::size_t end = rest.find(u'\0');
      if (end == std::u16string_view::npos) end = rest.size();
      entries.push_back(WideToUtf8(rest.substr(0, end)));
      rest.remove_prefix(std::min(rest.size(), end + 1));
    }
  } else {
    for (char** e = environ; e && *e; ++e) entries.emplace_back(*e);
  }
  const char* own[] = {posix::kMachineVariable, posix::kCommandLineVariable,
                       posix::kImagePathVariable, posix::kParentVariable};
  std::erase_if(entries, [&](const std::string& entry) {
    for (const char* name : own) {
      if (NamedVariable(entry, name)) return true;
    }
    return false;
  });
  const posix::Machine* machine = posix::CurrentMachine();
  entries.push_back(std::string(posix::kMachineVariable) + "=" + (machine ? machine->Root() : posix::Machine::ChosenRoot()));
  entries.push_back(std::string(posix::kCommandLineVariable) + "=" + WideToUtf8(commandLine));
  entries.push_back(std::string(posix::kImagePathVariable) + "=" + WideToUtf8(imagePath));
  entries.push_back(std::string(posix::kParentVariable) + "=" + std::to_string(getpid()));
  return entries;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

bool CreateProcess(std::optional<std::u16string_view> applicationName,
                   std::u16string& commandLine, bool inheritHandles,
                   std::uint32_t creationFlags, std::optional<std::u16string_view> environment,
                   const StartupInfo& startupInfo, ProcessInformation* processInformation) {
  (void)inheritHandles;  // the platform's own descriptors are never inherited
  (void)startupInfo;
  if (posix::Faulted(u"CreateProcess", commandLine)) return false;
  if (!posix::CurrentMachine()) return posix::Fail(kPathNotFound);
  auto program = posix::FindProgram(applicationName, commandLine);
  if (!program) return false;

  std::vector<std::string> argv = {program->host};
  for (const auto& argument : SplitArguments(program->arguments)) argv.push_back(WideToUtf8(argument));
  std::vector<std::string> env = ChildEnvironment(environment, commandLine, program->windowsPath);
  auto argvPointers = Pointers(argv);
  auto envPointers = Pointers(env);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (creationFlags & kDetachedProcess) {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  int rc = posix_spawn(&pid, program->host.c_str(), &actions, &attributes, argvPointers.data(),
                       envPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) {
    return posix::Fail(rc == ENOEXEC ? kBadExeFormat : posix::StatusFromErrno(rc));
  }
  auto child = std::make_shared<posix::ChildProcess>(pid);
  ProcessInformation info;
  info.process = posix::RegisterObject(std::make_unique<posix::ProcessObject>(child));
  info.thread = posix::RegisterObject(std::make_unique<posix::ThreadObject>(child));
  info.processId = static_cast<std::uint32_t>(pid);
  info.threadId = static_cast<std::uint32_t>(pid);
  if (processInformation) {
    *processInformation = info;
  } else {
    CloseHandle(info.process);
    CloseHandle(info.thread);
  }
  SetLastError(kSuccess);
  return true;
}

}  // namespace platform
