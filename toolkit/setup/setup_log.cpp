#include "toolkit/setup/setup_log.h"

#include <cstdio>
#include <memory>

#include "platform/files.h"
#include "toolkit/setup/message_sink.h"

namespace setup {
namespace {
// The log file the running call writes, while it is open.
std::unique_ptr<platform::AppendStream> openLog;
}  // namespace

void OpenLog(std::optional<std::u16string_view> path) {
  CloseLog();
  if (!path) return;
  if (!To8Bit(*path)) return;  // the runtime could not name such a file
  openLog = platform::AppendStream::Open(*path);
}

void CloseLog() {
  if (openLog) openLog->Close();
  openLog.reset();
}

bool LogIsOpen() { return openLog != nullptr; }

std::string FormatTimestamp(const platform::SystemTime& t) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d %02d:%02d:%02d ", t.year, t.month, t.day,
                t.hour, t.minute, t.second);
  return stamp;
}

void WriteLogLine(std::u16string_view message) {
  if (!openLog) return;
  // A message without an 8-bit form leaves a line with the timestamp alone.
  std::string line = FormatTimestamp(platform::GetSystemTime());
  line += To8Bit(message).value_or(std::string());
  line += "\r\n";
  openLog->Write(line.data(), line.size());
}

}  // namespace setup
