#include "setup_log_watch.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "common/counted.h"
#include "platform/files.h"
#include "platform/text.h"
#include "toolkit/setup/param_list.h"

namespace zentris {
namespace {

constexpr std::uint32_t kShareAll = platform::kFileShareRead | platform::kFileShareWrite | platform::kFileShareDelete;

std::optional<std::uint64_t> FileSize(const std::u16string& path) {
  platform::Handle file = platform::CreateFile(path, platform::kGenericRead, kShareAll, platform::kOpenExisting, 0);
  if (file == platform::kInvalidHandleValue) return std::nullopt;
  std::uint32_t high = 0;
  std::uint32_t low = platform::GetFileSize(file, &high);
  platform::CloseHandle(file);
  return static_cast<std::uint64_t>(high) << 32 | low;
}

// The bytes of the file from `offset` on (all of it when it is shorter now).
std::optional<std::string> ReadFrom(const std::u16string& path, std::uint64_t offset) {
  auto size = FileSize(path);
  if (!size) return std::nullopt;
  if (*size < offset) offset = 0;
  platform::Handle file = platform::CreateFile(path, platform::kGenericRead, kShareAll, platform::kOpenExisting, 0);
  if (file == platform::kInvalidHandleValue) return std::nullopt;
  auto high = static_cast<std::int32_t>(offset >> 32);
  platform::SetFilePointer(file, static_cast<std::int32_t>(offset & 0xFFFFFFFFu), &high, platform::kFileBegin);
  std::string bytes;
  char buffer[65536];
  std::uint32_t got = 0;
  while (platform::ReadFile(file, buffer, sizeof buffer, &got) && got > 0) bytes.append(buffer, got);
  platform::CloseHandle(file);
  return bytes;
}

constexpr std::size_t kErrorLinesShown = 3;

// The libraries' failure lines say "Error", "Unable", "failed" or "failure"
// ("File error processing ...", "Registry - Unable to open ..."); the
// parameter lines ("<stamp> \tName=value") are the run's input, not errors.
bool TellsOfAnError(const std::string& line) {
  constexpr std::size_t kStampLength = 18;  // "20261221 20:15:00 "
  if (line.size() > kStampLength && line[kStampLength] == '\t') return false;
  std::string lower;
  for (char c : line) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  for (const char* word : {"error", "unable", "fail"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

// A key or service looked for and not there (status 2, ERROR_FILE_NOT_FOUND):
// every first install looks so for what an earlier one left. Told only when
// the run failed, where it may be the reason.
bool TellsOfSomethingAbsent(const std::string& line) {
  constexpr std::string_view kNotFound = "' - 2";
  bool keyNotFound = line.find("Registry - Unable to open registry key '") != std::string::npos &&
                     line.size() >= kNotFound.size() &&
                     line.compare(line.size() - kNotFound.size(), kNotFound.size(), kNotFound) == 0;
  return keyNotFound || line.find("Service - Unable to open service '") != std::string::npos;
}

// The message of a log line, without its timestamp.
std::string Message(const std::string& line) {
  constexpr std::size_t kStampLength = 18;
  return line.size() > kStampLength ? line.substr(kStampLength) : line;
}

}  // namespace

SetupLogWatch::SetupLogWatch(const std::string& parameterText) {
  setup::ParamList list;
  list.Parse(platform::AnsiToWide(parameterText));
  if (auto path = list.Lookup(u"LogPath")) {
    path_ = std::u16string(*path);
    sizeBefore_ = FileSize(*path_).value_or(0);
  }
}

void SetupLogWatch::ReadAppended() {
  if (!path_) return;
  auto bytes = ReadFrom(*path_, sizeBefore_);
  if (!bytes) {
    readError_ = platform::GetLastError();
    return;
  }
  appended_.emplace();
  // The log is 8-bit text in the machine's ANSI code page, lines ending in CR LF.
  std::size_t start = 0;
  while (start < bytes->size()) {
    std::size_t end = bytes->find('\n', start);
    if (end == std::string::npos) end = bytes->size();
    std::string line = bytes->substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    appended_->push_back(platform::WideToUtf8(platform::AnsiToWide(line)));
    start = end + 1;
  }
}

void SetupLogWatch::PrintAppended(std::ostream& out) const {
  if (!path_) {
    out << "zentris-setup: no LogPath parameter, so this run kept no setup log\n";
    return;
  }
  std::string shown = platform::WideToUtf8(*path_);
  if (!appended_) {
    out << "zentris-setup: no setup log at " << shown << " (status " << readError_
        << "): the library could not open it there\n";
    return;
  }
  if (appended_->empty()) {
    out << "zentris-setup: this run wrote no line to the setup log " << shown << "\n";
    return;
  }
  out << "zentris-setup: the lines this run wrote to the setup log " << shown << ":\n";
  for (const auto& line : *appended_) out << line << "\n";
}

void SetupLogWatch::PrintErrorSummary(std::ostream& out, bool runFailed) const {
  if (!appended_) return;
  // Each message once, in the order first written, with how often it came.
  std::vector<std::pair<std::string, std::size_t>> messages;
  std::size_t count = 0;
  for (const auto& line : *appended_) {
    if (!TellsOfAnError(line) || (!runFailed && TellsOfSomethingAbsent(line))) continue;
    ++count;
    std::string message = Message(line);
    auto same = std::find_if(messages.begin(), messages.end(), [&](const auto& m) { return m.first == message; });
    if (same != messages.end()) {
      ++same->second;
    } else {
      messages.emplace_back(message, 1);
    }
  }
  if (count == 0) return;
  // What went wrong before what was only not there.
  std::stable_partition(messages.begin(), messages.end(),
                        [](const auto& m) { return !TellsOfSomethingAbsent(m.first); });
  out << "zentris-setup: the setup log " << platform::WideToUtf8(*path_) << " got " << Counted(count, "error line")
      << " in this run";
  std::size_t shown = std::min(messages.size(), kErrorLinesShown);
  out << (shown < messages.size()
              ? " (the first " + std::to_string(shown) + " of " + std::to_string(messages.size()) + " kinds)"
              : std::string())
      << ":\n";
  for (std::size_t i = 0; i < shown; ++i) {
    out << "  " << messages[i].first;
    if (messages[i].second > 1) out << "  (" << messages[i].second << " times)";
    out << "\n";
  }
}

}  // namespace zentris
