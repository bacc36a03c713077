#include "machine_admin/machine.h"
#include "platform/text.h"

namespace platform {
namespace {

// Windows-1252 in 0x80..0x9F; the five unassigned bytes map to the C1
// control of the same value, as MultiByteToWideChar does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

unsigned AnsiCodePage() {
  const auto* machine = posix::CurrentMachine();
  return machine ? machine->Config().codePage : 1252;
}

std::u16string AnsiToWide(std::string_view text) {
  unsigned codePage = AnsiCodePage();
  if (codePage == 65001) return Utf8ToWide(text);
  std::u16string out;
  out.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (codePage == 1252 && byte >= 0x80 && byte <= 0x9F) {
      out.push_back(kCp1252High[byte - 0x80]);
    } else {
      out.push_back(byte);
    }
  }
  return out;
}

}  // namespace platform

namespace platform {

std::string WideToAnsi(std::u16string_view text) {
  unsigned codePage = AnsiCodePage();
  if (codePage == 65001) return WideToUtf8(text);
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    char byte = '?';
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF) || (codePage != 1252 && c <= 0xFF)) {
      byte = static_cast<char>(c);
    } else if (codePage == 1252) {
      for (int i = 0; i < 32; ++i) {
        if (kCp1252High[i] == c) byte = static_cast<char>(0x80 + i);
      }
    }
    out.push_back(byte);
  }
  return out;
}

}  // namespace platform
