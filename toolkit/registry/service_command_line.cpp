#include "toolkit/registry/service_command_line.h"

namespace setup {
namespace {

bool HasBlank(std::u16string_view text) { return text.find_first_of(u" \t") != text.npos; }

bool Quoted(std::u16string_view text) { return text.size() >= 2 && text.front() == u'"' && text.back() == u'"'; }

}  // namespace

std::u16string QuoteArgument(std::u16string_view argument) {
  if (!HasBlank(argument) && argument.find(u'"') == argument.npos) return std::u16string(argument);
  std::u16string quoted = u"\"";
  std::size_t backslashes = 0;
  for (char16_t c : argument) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count double only where a quote follows them.
    quoted.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, u'\\');
  quoted.push_back(u'"');
  return quoted;
}

std::u16string ServiceCommandLine(std::u16string_view pathName, std::u16string_view switchText,
                                  std::optional<std::u16string_view> argument) {
  std::u16string line;
  if (HasBlank(pathName) && !Quoted(pathName)) {
    line = u"\"" + std::u16string(pathName) + u"\"";
  } else {
    line = pathName;
  }
  line += u' ';
  line += switchText;
  if (argument) {
    line += u' ';
    line += QuoteArgument(*argument);
  }
  return line;
}

}  // namespace setup
