#include "setup_log_watch.h"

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

}  // namespace

SetupLogWatch::SetupLogWatch(const std::string& parameterText) {
  setup::ParamList list;
  list.Parse(platform::AnsiToWide(parameterText));
  if (auto path = list.Lookup(u"LogPath")) {
    path_ = std::u16string(*path);
    sizeBefore_ = FileSize(*path_).value_or(0);
  }
}

void SetupLogWatch::PrintAppended(std::ostream& out) const {
  if (!path_) {
    out << "zentris-setup: no LogPath parameter, so this run kept no setup log\n";
    return;
  }
  std::string shown = platform::WideToUtf8(*path_);
  auto bytes = ReadFrom(*path_, sizeBefore_);
  if (!bytes) {
    out << "zentris-setup: no setup log at " << shown << " (status " << platform::GetLastError()
        << "): the library could not open it there\n";
    return;
  }
  if (bytes->empty()) {
    out << "zentris-setup: this run wrote no line to the setup log " << shown << "\n";
    return;
  }
  out << "zentris-setup: the lines this run wrote to the setup log " << shown << ":\n";
  // The log is 8-bit text in the machine's ANSI code page, lines ending in CR LF.
  std::size_t start = 0;
  while (start < bytes->size()) {
    std::size_t end = bytes->find('\n', start);
    if (end == std::string::npos) end = bytes->size();
    std::string line = bytes->substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out << platform::WideToUtf8(platform::AnsiToWide(line)) << "\n";
    start = end + 1;
  }
}

}  // namespace zentris
