#include "probe_report.h"

#include <cstdio>

#include "platform/status.h"
#include "platform/text.h"

namespace probe {
namespace {
std::string current;
}

void Area(std::string_view name) { current = name; }

void Case(std::string_view name, std::string_view outcome) {
  std::printf("%s\t%.*s\t%.*s\n", current.c_str(), static_cast<int>(name.size()), name.data(),
              static_cast<int>(outcome.size()), outcome.data());
}

std::string Outcome(bool succeeded) {
  platform::Status error = platform::GetLastError();
  return succeeded ? "ok" : "err " + std::to_string(error);
}

std::string StatusOf(std::uint32_t status) { return status == 0 ? "ok" : "err " + std::to_string(status); }

std::string Number(std::uint64_t value) { return std::to_string(value); }

std::string Hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

std::string Text(std::u16string_view text) {
  std::u16string shown;
  for (char16_t c : text) {
    if (c == 0) {
      shown += u"\\0";
    } else if (c == u'\n') {
      shown += u"\\n";
    } else if (c == u'\r') {
      shown += u"\\r";
    } else if (c == u'\t') {
      shown += u"\\t";
    } else {
      shown.push_back(c);
    }
  }
  return platform::WideToUtf8(shown);
}

std::string List(const std::vector<std::u16string>& names) {
  std::string joined;
  for (const auto& name : names) {
    if (!joined.empty()) joined += ",";
    joined += Text(name);
  }
  return joined.empty() ? "(none)" : joined;
}

std::u16string At(std::u16string_view name) { return std::u16string(kBase) + u"\\" + std::u16string(name); }

}  // namespace probe
