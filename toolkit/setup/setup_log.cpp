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

namespace {
// Puts `value` as `width` decimal digits with leading zeros; false when it
// does not fit.
bool PutDigits(int value, int width, char*& out) {
  if (value < 0) return false;
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out += width;
  return value == 0;
}
}  // namespace

std::string FormatTimestamp(const platform::SystemTime& t) {
  // Every line of the log begins with one: digits put in place, not printf.
  char stamp[17];
  char* out = stamp;
  bool fits = PutDigits(t.year, 4, out) && PutDigits(t.month, 2, out) && PutDigits(t.day, 2, out);
  *out++ = ' ';
  fits = fits && PutDigits(t.hour, 2, out);
  *out++ = ':';
  fits = fits && PutDigits(t.minute, 2, out);
  *out++ = ':';
  fits = fits && PutDigits(t.second, 2, out);
  if (fits) return std::string(stamp, sizeof stamp) + ' ';
  char wide[64];
  std::snprintf(wide, sizeof wide, "%04d%02d%02d %02d:%02d:%02d ", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return wide;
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
