#include "process_identity.h"

#include <unistd.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace platform::posix {
namespace {

// /proc/PID/stat: "pid (comm) state ppid ... starttime ...". The command may
// hold blanks and parentheses, so the fields are counted after the last ')'.
constexpr int kStateField = 3;
constexpr int kStartTimeField = 22;

}  // namespace

std::optional<ProcessIdentity> IdentityOf(std::int64_t pid) {
  if (pid <= 0) return std::nullopt;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  std::int64_t startTime = -1;
  for (int index = kStateField; fields >> field; ++index) {
    if (index == kStateField && (field == "Z" || field == "X" || field == "x")) return std::nullopt;
    if (index == kStartTimeField) {
      auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), startTime);
      if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
      break;
    }
  }
  if (startTime < 0) return std::nullopt;
  return ProcessIdentity{pid, startTime};
}

ProcessIdentity CurrentProcessIdentity() {
  auto self = IdentityOf(getpid());
  return self.value_or(ProcessIdentity{getpid(), 0});
}

bool IsAlive(const ProcessIdentity& process) {
  auto now = IdentityOf(process.pid);
  return now && now->startTime == process.startTime;
}

}  // namespace platform::posix
