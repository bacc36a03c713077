#include "toolkit/registry/service_command_line.h"

#include "platform/process.h"

namespace setup {
namespace {

bool HasBlank(std::u16string_view text) { return text.find_first_of(u" \t") != text.npos; }

bool Quoted(std::u16string_view text) { return text.size() >= 2 && text.front() == u'"' && text.back() == u'"'; }

}  // namespace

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
    // An empty argument stays as the plain "%s -install %s" form gives it.
    line += argument->empty() ? std::u16string() : platform::QuoteArgument(*argument);
  }
  return line;
}

}  // namespace setup
