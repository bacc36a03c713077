// probe-child: a program for tests to start on a machine. It works through
// its options in order:
//   -exit N                 ends with exit code N (default 0)
//   -sleep MS               waits MS milliseconds
//   -after WINPATH          waits until the file WINPATH of the machine
//                           exists (at most 20 s, then ends with 258), so
//                           that several children can be let go at once
//   -record WINPATH         writes what it was started with to a file of the
//                           machine, one "name=value" line each (UTF-8):
//                           command-line, module, machine, argc, argv1, ...
//   -hold WINPATH SHARE MS  opens the file for reading and writing with share
//                           mode SHARE (decimal), creating it if needed,
//                           creates WINPATH.ready, keeps the file open MS
//                           milliseconds; if the open fails, ends at once with
//                           the status as exit code
//   -search NAME WINPATH    writes where SearchPath finds NAME (or nothing)
//                           to the file WINPATH of the machine
//   -own NAME WINPATH       waits for the mutex NAME, then writes "owned" or
//                           "abandoned" (how it got it) to WINPATH; it keeps
//                           it until -release NAME or its end
//   -release NAME           releases the mutex NAME
//   --                      the rest of the arguments are only recorded
// The options are read from the wide command line, so that names beyond the
// ANSI code page reach the child whole; -record shows argv as it came.
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/process.h"
#include "platform/synchronization.h"
#include "platform/text.h"

namespace {

bool WriteWhole(const std::u16string& path, const std::string& bytes) {
  platform::Handle file = platform::CreateFile(path, platform::kGenericWrite, 0, platform::kCreateAlways, 0);
  if (file == platform::kInvalidHandleValue) return false;
  std::uint32_t written = 0;
  bool ok = platform::WriteFile(file, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &written);
  platform::CloseHandle(file);
  return ok;
}

int Record(const std::u16string& path, const std::vector<std::string>& argv) {
  std::string text = "command-line=" + platform::WideToUtf8(platform::GetCommandLine()) + "\n";
  text += "module=" + platform::WideToUtf8(platform::GetModuleFileName()) + "\n";
  text += "machine=" + platform::MachineName() + "\n";
  text += "argc=" + std::to_string(argv.size()) + "\n";
  for (std::size_t i = 1; i < argv.size(); ++i) text += "argv" + std::to_string(i) + "=" + argv[i] + "\n";
  return WriteWhole(path, text) ? 0 : static_cast<int>(platform::GetLastError());
}

int After(const std::u16string& path) {
  for (int waited = 0; waited < 20000; ++waited) {
    if (platform::GetFileAttributes(path) != platform::kInvalidFileAttributes) return 0;
    platform::Sleep(1);
  }
  return static_cast<int>(platform::kWaitTimeout);
}

int Hold(const std::u16string& path, std::uint32_t share, std::uint32_t milliseconds) {
  platform::Handle file = platform::CreateFile(path, platform::kGenericRead | platform::kGenericWrite,
                                               share, platform::kOpenAlways, 0);
  if (file == platform::kInvalidHandleValue) return static_cast<int>(platform::GetLastError());
  WriteWhole(path + u".ready", "ready\n");
  platform::Sleep(milliseconds);
  platform::CloseHandle(file);
  return 0;
}

// Mutexes taken by -own, by name.
std::map<std::u16string, platform::Handle> ownedMutexes;

int Own(const std::u16string& name, const std::u16string& path) {
  platform::Handle mutex = platform::CreateMutex(false, name);
  if (!mutex) return static_cast<int>(platform::GetLastError());
  std::uint32_t result = platform::WaitForSingleObject(mutex, platform::kInfinite);
  if (result != platform::kWaitObject0 && result != platform::kWaitAbandoned) return 3;
  ownedMutexes[name] = mutex;
  return WriteWhole(path, result == platform::kWaitAbandoned ? "abandoned" : "owned")
             ? 0
             : static_cast<int>(platform::GetLastError());
}

int Release(const std::u16string& name) {
  auto it = ownedMutexes.find(name);
  if (it == ownedMutexes.end() || !platform::ReleaseMutex(it->second)) return 4;
  return 0;
}

std::uint32_t Number(const std::u16string& text) {
  return static_cast<std::uint32_t>(std::strtoul(platform::WideToUtf8(text).c_str(), nullptr, 10));
}

// The options as wide text: the last argc - 1 arguments of the wide command
// line (a program name with blanks may split into more of them than argv[0]).
std::vector<std::u16string> WideOptions(const std::vector<std::string>& args) {
  std::vector<std::u16string> wide = platform::CommandLineToArgv(platform::GetCommandLine());
  const std::size_t count = args.empty() ? 0 : args.size() - 1;
  if (wide.size() < count) {
    wide.clear();
    for (std::size_t i = 1; i < args.size(); ++i) wide.push_back(platform::Utf8ToWide(args[i]));
    return wide;
  }
  return {wide.end() - static_cast<std::ptrdiff_t>(count), wide.end()};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  if (auto error = platform::PrepareMachine()) {
    std::cerr << "probe-child: " << *error << "\n";
    return 2;
  }
  const std::vector<std::u16string> options = WideOptions(args);
  int code = 0;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const std::u16string& option = options[i];
    auto operand = [&](std::size_t k) { return i + k < options.size() ? options[i + k] : std::u16string(); };
    if (option == u"-exit") {
      code = static_cast<int>(Number(operand(1)));
      i += 1;
    } else if (option == u"-sleep") {
      platform::Sleep(Number(operand(1)));
      i += 1;
    } else if (option == u"-after") {
      if (int status = After(operand(1))) return status;
      i += 1;
    } else if (option == u"-record") {
      if (int status = Record(operand(1), args)) return status;
      i += 1;
    } else if (option == u"-search") {
      auto found = platform::SearchPath(u"", operand(1), u"");
      if (!WriteWhole(operand(2), platform::WideToUtf8(found.value_or(u"")))) {
        return static_cast<int>(platform::GetLastError());
      }
      i += 2;
    } else if (option == u"-own") {
      if (int status = Own(operand(1), operand(2))) return status;
      i += 2;
    } else if (option == u"-release") {
      if (int status = Release(operand(1))) return status;
      i += 1;
    } else if (option == u"--") {
      break;
    } else if (option == u"-hold") {
      if (int status = Hold(operand(1), Number(operand(2)), Number(operand(3)))) return status;
      i += 3;
    } else {
      std::cerr << "probe-child: unknown option " << platform::WideToUtf8(option) << "\n";
      return 2;
    }
  }
  return code;
}
