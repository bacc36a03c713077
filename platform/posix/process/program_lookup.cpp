#include "program_lookup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "../files/host_files.h"
#include "../files/throwaway_copy.h"
#include "platform/files.h"
#include "platform/process.h"

namespace platform::posix {
namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

bool HasDirectory(std::u16string_view name) {
  return name.find_first_of(u"\\/:") != std::u16string_view::npos;
}

bool HasExtension(std::u16string_view name) {
  std::size_t last = name.find_last_of(u"\\/:");
  std::u16string_view file = last == std::u16string_view::npos ? name : name.substr(last + 1);
  return file.find(u'.') != std::u16string_view::npos;
}

// How CreateProcess reads the name of the program.
enum class NameFrom {
  // The first token of the command line: ".exe" appended to a name without
  // extension, and a name without a directory looked for along the search
  // order.
  kCommandLine,
  // lpApplicationName: "This parameter must include the file name extension;
  // no default extension is assumed", and a partial name is completed from
  // the current drive and directory: "The function will not use the search
  // path."
  kApplicationName,
};

// The full Windows path of an existing file that a name stands for. Sets 2
// or 5 (a directory) when there is none.
std::optional<std::u16string> ExistingFile(std::u16string_view name, NameFrom from) {
  std::u16string candidate(name);
  if (candidate.empty()) {
    SetLastError(kFileNotFound);
    return std::nullopt;
  }
  if (from == NameFrom::kApplicationName) {
    candidate = GetFullPathName(candidate);
  } else if (!HasDirectory(candidate)) {
    auto found = SearchPath(u"", candidate, u".exe");
    if (!found) return std::nullopt;
    candidate = *found;
  } else {
    if (!HasExtension(candidate)) candidate += u".exe";
    candidate = GetFullPathName(candidate);
  }
  std::uint32_t attributes = GetFileAttributes(candidate);
  if (attributes == kInvalidFileAttributes) {
    // The program is looked for, as SearchPath looks: a missing directory
    // means a missing program.
    if (GetLastError() == kPathNotFound) SetLastError(kFileNotFound);
    return std::nullopt;
  }
  if (attributes & kFileAttributeDirectory) {
    SetLastError(kAccessDenied);
    return std::nullopt;
  }
  return candidate;
}

// 0 when the host file is something the host can run: an ELF image or a
// "#!" script. 193 otherwise. Windows runs any image of the right format, so
// a program that came without an execute bit (copied out of a package, say)
// gets one here.
Status ExecutableStatus(const std::string& host) {
  // Made the copy's own before its mode changes or a process runs it.
  if (!OwnBorrowedFile(host)) return GetLastError();
  int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kBadExeFormat;
  char magic[4] = {};
  ssize_t n = read(fd, magic, sizeof magic);
  bool runnable = (n == 4 && std::memcmp(magic, "\x7f" "ELF", 4) == 0) ||
                  (n >= 2 && magic[0] == '#' && magic[1] == '!');
  struct stat st{};
  if (runnable && fstat(fd, &st) == 0 && (st.st_mode & 0111) != 0111) {
    runnable = fchmod(fd, st.st_mode | 0111) == 0;
  }
  close(fd);
  return runnable ? kSuccess : kBadExeFormat;
}

std::optional<Program> Finish(std::u16string windowsPath, std::u16string arguments) {
  auto located = Locate(windowsPath);
  if (!located) return std::nullopt;
  if (Status status = ExecutableStatus(located->host); status != kSuccess) {
    SetLastError(status);
    return std::nullopt;
  }
  return Program{std::move(windowsPath), located->host, std::move(arguments)};
}

}  // namespace

std::optional<Program> FindProgram(std::optional<std::u16string_view> applicationName,
                                   std::u16string_view commandLine) {
  if (applicationName) {
    auto found = ExistingFile(*applicationName, NameFrom::kApplicationName);
    if (!found) return std::nullopt;
    std::size_t skip = 0;
    // The arguments are what follows the command line's first token.
    bool quoted = false;
    while (skip < commandLine.size() && (quoted || !IsBlank(commandLine[skip]))) {
      if (commandLine[skip] == u'"') quoted = !quoted;
      ++skip;
    }
    return Finish(*found, std::u16string(commandLine.substr(skip)));
  }

  std::size_t start = 0;
  while (start < commandLine.size() && IsBlank(commandLine[start])) ++start;
  std::u16string_view line = commandLine.substr(start);
  if (line.empty()) {
    SetLastError(kFileNotFound);
    return std::nullopt;
  }
  if (line[0] == u'"') {
    std::size_t close = line.find(u'"', 1);
    std::u16string_view name = line.substr(1, close == std::u16string_view::npos ? line.npos : close - 1);
    std::u16string_view rest = close == std::u16string_view::npos ? u"" : line.substr(close + 1);
    auto found = ExistingFile(name, NameFrom::kCommandLine);
    if (!found) return std::nullopt;
    return Finish(*found, std::u16string(rest));
  }
  // Unquoted: each prefix that ends before a blank, shortest first, then the
  // whole line.
  std::vector<std::size_t> ends;
  for (std::size_t i = 1; i < line.size(); ++i) {
    if (IsBlank(line[i]) && !IsBlank(line[i - 1])) ends.push_back(i);
  }
  ends.push_back(line.size());
  Status last = kFileNotFound;
  for (std::size_t end : ends) {
    auto found = ExistingFile(line.substr(0, end), NameFrom::kCommandLine);
    if (found) return Finish(*found, std::u16string(line.substr(end)));
    last = GetLastError();
  }
  SetLastError(last);
  return std::nullopt;
}

}  // namespace platform::posix
