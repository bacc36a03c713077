// GetTempFileName: a new, empty file under a name that was free.
#include "fault.h"
#include "host_files.h"
#include "machine_gate.h"
#include "open_file.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace platform {
namespace {

constexpr std::size_t kLongestDirectory = 260 - 14;  // MAX_PATH - 14
constexpr std::uint32_t kNumbers = 0x10000;

// The number's hexadecimal digits, without leading zeros, after `text`.
void AppendHexadecimal(std::uint32_t value, std::u16string& text) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  char16_t digits[8];
  std::size_t count = 0;
  do {
    digits[count++] = kDigits[value % 16];
    value /= 16;
  } while (value);
  while (count > 0) text.push_back(digits[--count]);
}

bool Taken(std::u16string_view name) {
  posix::GateHold gate;
  auto located = posix::Locate(name);
  return located && located->exists;
}

}  // namespace

std::uint32_t GetTempFileName(std::u16string_view pathName, std::u16string_view prefixString,
                              std::uint32_t unique, std::u16string* tempFileName) {
  if (posix::Faulted(u"GetTempFileName", pathName)) return 0;
  if (pathName.size() > kLongestDirectory) {
    SetLastError(kBufferOverflow);
    return 0;
  }
  std::u16string stem(pathName);
  if (!stem.empty() && stem.back() != u'\\' && stem.back() != u'/') stem += u'\\';
  stem += prefixString.substr(0, 3);
  auto name = [&](std::uint32_t number) {
    std::u16string text;
    text.reserve(stem.size() + 12);
    text.append(stem);
    AppendHexadecimal(number, text);
    return text.append(u".TMP");
  };

  // Only the low 16 bits of the number count, and 0 there asks for a number:
  // 65,535 names to try from where the clock points.
  unique &= 0xFFFF;
  if (unique != 0) {
    if (tempFileName) *tempFileName = name(unique);
    SetLastError(kSuccess);
    return unique;
  }
  std::uint32_t number = GetTickCount() % kNumbers;
  for (std::uint32_t tried = 0; tried + 1 < kNumbers; ++tried, number = (number + 1) % kNumbers) {
    if (number == 0) number = 1;
    std::u16string candidate = name(number);
    Handle file = posix::OpenHostFile(candidate, kGenericWrite, 0, kCreateNew, kFileAttributeNormal);
    if (file != kInvalidHandleValue) {
      CloseHandle(file);
      if (tempFileName) *tempFileName = std::move(candidate);
      SetLastError(kSuccess);
      return number;
    }
    // Taken by a file, or by a directory (which refuses the open with 5).
    Status status = GetLastError();
    if (status == kFileExists || (status == kAccessDenied && Taken(candidate))) continue;
    SetLastError(status == kPathNotFound ? kDirectory : status);
    return 0;
  }
  SetLastError(kFileExists);
  return 0;
}

}  // namespace platform
