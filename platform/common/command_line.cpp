#include "command_line_rules.h"
#include "platform/process.h"

namespace platform {
namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

std::vector<std::u16string> SplitArguments(std::u16string_view text) {
  std::vector<std::u16string> out;
  std::size_t i = 0;
  while (true) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i >= text.size()) break;
    std::u16string argument;
    bool quoted = false;
    while (i < text.size() && (quoted || !IsBlank(text[i]))) {
      if (text[i] == u'\\') {
        std::size_t slashes = 0;
        while (i < text.size() && text[i] == u'\\') {
          ++slashes;
          ++i;
        }
        if (i < text.size() && text[i] == u'"') {
          argument.append(slashes / 2, u'\\');
          if (slashes % 2) {
            argument.push_back(u'"');
            ++i;
          }
        } else {
          argument.append(slashes, u'\\');
        }
      } else if (text[i] == u'"') {
        // Inside quotes, a doubled quote stands for one quote.
        if (quoted && i + 1 < text.size() && text[i + 1] == u'"') {
          argument.push_back(u'"');
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        argument.push_back(text[i++]);
      }
    }
    out.push_back(std::move(argument));
  }
  return out;
}

std::u16string QuoteArgument(std::u16string_view argument) {
  if (!argument.empty() && argument.find_first_of(u" \t\"") == std::u16string_view::npos) {
    return std::u16string(argument);
  }
  std::u16string out = u"\"";
  std::size_t slashes = 0;
  for (char16_t c : argument) {
    if (c == u'\\') {
      ++slashes;
      continue;
    }
    if (c == u'"') {
      out.append(slashes * 2 + 1, u'\\');
    } else {
      out.append(slashes, u'\\');
    }
    slashes = 0;
    out.push_back(c);
  }
  out.append(slashes * 2, u'\\');
  out += u"\"";
  return out;
}

std::vector<std::u16string> CommandLineToArgv(std::u16string_view commandLine) {
  std::vector<std::u16string> out;
  std::size_t i = 0;
  // The program's name: up to the first blank outside quotes, backslashes
  // taken as they are.
  std::u16string program;
  bool quoted = false;
  while (i < commandLine.size() && (quoted || !IsBlank(commandLine[i]))) {
    if (commandLine[i] == u'"') {
      quoted = !quoted;
    } else {
      program.push_back(commandLine[i]);
    }
    ++i;
  }
  out.push_back(std::move(program));
  for (auto& argument : SplitArguments(commandLine.substr(i))) out.push_back(std::move(argument));
  return out;
}

}  // namespace platform
