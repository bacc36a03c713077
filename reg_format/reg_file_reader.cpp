#include <cctype>

#include "platform/registry.h"
#include "platform/text.h"
#include "reg_format/reg_file.h"
#include "reg_format/reg_key_name.h"
#include "reg_format/reg_value_text.h"

namespace zentris::reg {
namespace {

constexpr std::u16string_view kVersion5 = u"Windows Registry Editor Version 5.00";
constexpr std::u16string_view kVersion4 = u"REGEDIT4";

bool ValidUtf8(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : 4;
    if (extra == 4 || i + extra >= bytes.size() + (extra == 0)) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(bytes[i + k]) >> 6) != 2) return false;
    }
    i += extra + 1;
  }
  return true;
}

// The file's text: UTF-16LE after its byte order mark, UTF-8 after its mark
// or when it is valid UTF-8, else the machine's ANSI code page.
std::u16string Decode(const std::string& bytes) {
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
    std::u16string text;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      text.push_back(
          static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    // A last odd byte cannot be a character: keep it visible as a bad line.
    if (bytes.size() % 2) text.push_back(u'\xFFFD');
    return text;
  }
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) return platform::Utf8ToWide(bytes.substr(3));
  if (ValidUtf8(bytes)) return platform::Utf8ToWide(bytes);
  return platform::AnsiToWide(bytes);
}

std::vector<std::u16string> SplitLines(const std::u16string& text) {
  std::vector<std::u16string> lines;
  std::u16string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r' || text[i] == u'\n') {
      if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      lines.push_back(std::move(line));
      line.clear();
    } else {
      line.push_back(text[i]);
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string Trim(std::u16string_view text) {
  std::size_t start = 0;
  std::size_t end = text.size();
  while (start < end && IsBlank(text[start])) ++start;
  while (end > start && IsBlank(text[end - 1])) --end;
  return std::u16string(text.substr(start, end - start));
}

// A key name's line breaks, written as two backslashes and n or r (three
// when the name begins with one: the separator, then the line break).
std::u16string KeyLineBreaks(std::u16string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t run = 0;
    while (i + run < text.size() && text[i + run] == u'\\') ++run;
    char16_t letter = i + run < text.size() ? text[i + run] : u'\0';
    if ((run == 2 || run == 3) && (letter == u'n' || letter == u'r')) {
      if (run == 3) out.push_back(u'\\');
      out.push_back(letter == u'n' ? u'\n' : u'\r');
      i += run + 1;
    } else if (run > 0) {
      out.append(run, u'\\');
      i += run;
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

class Parser {
 public:
  Parser(std::vector<std::u16string> lines, std::vector<RegFileSection>& sections)
      : lines_(std::move(lines)), sections_(sections) {}

  std::optional<std::string> Run() {
    while (index_ < lines_.size() && Trim(lines_[index_]).empty()) ++index_;
    std::u16string header = index_ < lines_.size() ? Trim(lines_[index_]) : u"";
    if (header != kVersion5 && header != kVersion4) {
      return Error("not a registry file: it must begin with \"Windows Registry Editor Version 5.00\" or \"REGEDIT4\"");
    }
    ansi_ = header == kVersion4;
    for (++index_; index_ < lines_.size(); ++index_) {
      number_ = index_ + 1;
      std::u16string line = Trim(lines_[index_]);
      if (line.empty() || line[0] == u';') continue;
      auto error = line[0] == u'[' ? Section(line) : Value(line);
      if (error) return error;
    }
    return std::nullopt;
  }

 private:
  std::string Error(const std::string& why) const {
    return "line " + std::to_string(number_ ? number_ : index_ + 1) + ": " + why;
  }

  std::optional<std::string> Section(const std::u16string& line) {
    if (line.back() != u']') return Error("a key name must end with ']'");
    std::u16string name = KeyLineBreaks(line.substr(1, line.size() - 2));
    RegFileSection section;
    if (!name.empty() && name[0] == u'-') {
      section.remove = true;
      name.erase(0, 1);
    }
    auto path = ParseKeyPath(name);
    if (!path) {
      if (auto root = AbsentRoot(name)) return Error(AbsentRootMessage(*root));
      return Error("the key '" + platform::WideToUtf8(name) + "' is not below HKEY_LOCAL_MACHINE");
    }
    if (path->subKey.empty() && section.remove) return Error("HKEY_LOCAL_MACHINE itself cannot be deleted");
    if (path->subKey.find(u"\\\\") != std::u16string::npos) return Error("a key name with an empty part ('\\\\')");
    section.key = path->subKey;
    sections_.push_back(std::move(section));
    return std::nullopt;
  }

  // A quoted text from `at` (just after the opening quote) to its closing quote.
  std::optional<std::string> Quoted(const std::u16string& line, std::size_t& at, std::u16string& out) {
    for (; at < line.size(); ++at) {
      char16_t c = line[at];
      if (c == u'"') {
        ++at;
        return std::nullopt;
      }
      if (c == u'\\') {
        if (++at >= line.size()) break;
        switch (line[at]) {
          case u'\\':
            out.push_back(u'\\');
            break;
          case u'"':
            out.push_back(u'"');
            break;
          case u'n':
            out.push_back(u'\n');
            break;
          case u'r':
            out.push_back(u'\r');
            break;
          default:
            return Error("unknown escape '\\" + platform::WideToUtf8(line.substr(at, 1)) + "' in a quoted text");
        }
        continue;
      }
      out.push_back(c);
    }
    return Error("a quoted text has no closing '\"'");
  }

  std::optional<std::string> Value(const std::u16string& first) {
    if (sections_.empty()) return Error("a value before the first key");
    if (sections_.back().remove) return Error("a value below a key that is being deleted");
    RegFileValue entry;
    std::size_t at = 0;
    if (first[0] == u'@') {
      at = 1;
    } else if (first[0] == u'"') {
      at = 1;
      if (auto error = Quoted(first, at, entry.value.name)) return error;
    } else {
      return Error("expected a key in [brackets], or a value: \"name\"=data or @=data");
    }
    while (at < first.size() && IsBlank(first[at])) ++at;
    if (at >= first.size() || first[at] != u'=') return Error("expected '=' after the value name");
    std::u16string data = Trim(std::u16string_view(first).substr(at + 1));
    if (auto error = Data(data, entry)) return error;
    sections_.back().values.push_back(std::move(entry));
    return std::nullopt;
  }

  std::optional<std::string> Data(std::u16string data, RegFileValue& entry) {
    auto& value = entry.value;
    if (data == u"-") {
      entry.remove = true;
      return std::nullopt;
    }
    if (!data.empty() && data[0] == u'"') {
      std::size_t at = 1;
      std::u16string text;
      if (auto error = Quoted(data, at, text)) return error;
      if (at != data.size()) return Error("unexpected text after the closing '\"'");
      value.type = platform::kRegSz;
      value.data = StringBytes(text, true);
      return std::nullopt;
    }
    std::u16string lower;
    for (char16_t c : data) lower.push_back(c < 128 ? static_cast<char16_t>(std::tolower(c)) : c);
    if (lower.rfind(u"dword:", 0) == 0) {
      std::u16string digits = data.substr(6);
      if (digits.empty() || digits.size() > 8) return Error("a dword needs 1 to 8 hex digits");
      std::uint32_t number = 0;
      for (char16_t c : digits) {
        int digit = HexDigit(c);
        if (digit < 0) return Error("a dword needs 1 to 8 hex digits");
        number = number << 4 | static_cast<std::uint32_t>(digit);
      }
      value.type = platform::kRegDword;
      value.data = NumberBytes(number, 4);
      return std::nullopt;
    }
    std::size_t colon = lower.find(u':');
    if (lower.rfind(u"hex", 0) != 0 || colon == std::u16string::npos) {
      return Error("unrecognized value data (expected \"text\", dword:, hex: or hex(N):)");
    }
    std::u16string kind = lower.substr(3, colon - 3);
    value.type = platform::kRegBinary;
    if (!kind.empty()) {
      if (kind.size() < 3 || kind.front() != u'(' || kind.back() != u')') return Error("bad value type in hex(N):");
      std::uint32_t type = 0;
      for (std::size_t i = 1; i + 1 < kind.size(); ++i) {
        int digit = HexDigit(kind[i]);
        if (digit < 0 || type > 0x0FFFFFFF) return Error("bad value type in hex(N):");
        type = type << 4 | static_cast<std::uint32_t>(digit);
      }
      value.type = type;
    }
    if (auto error = HexBytes(data.substr(colon + 1), value.data)) return error;
    // REGEDIT4 files hold the strings of these types in 8-bit text.
    if (ansi_ && (value.type == platform::kRegSz || value.type == platform::kRegExpandSz ||
                  value.type == platform::kRegMultiSz)) {
      value.data = StringBytes(platform::AnsiToWide(std::string(value.data.begin(), value.data.end())), false);
    }
    return std::nullopt;
  }

  // Comma-separated hex bytes, continued on the next lines after a backslash.
  std::optional<std::string> HexBytes(std::u16string text, std::vector<std::uint8_t>& out) {
    for (;;) {
      text = Trim(text);
      bool continued = !text.empty() && text.back() == u'\\';
      if (continued) text.pop_back();
      std::size_t start = 0;
      while (start < text.size()) {
        std::size_t comma = text.find(u',', start);
        std::u16string byte =
            Trim(std::u16string_view(text).substr(start, comma == text.npos ? text.npos : comma - start));
        bool last = comma == text.npos;
        if (byte.empty() && last && continued && start > 0) break;
        if (byte.empty() || byte.size() > 2 || HexDigit(byte[0]) < 0 || (byte.size() == 2 && HexDigit(byte[1]) < 0)) {
          return Error("bad hex byte '" + platform::WideToUtf8(byte) + "'");
        }
        int value = HexDigit(byte[0]);
        if (byte.size() == 2) value = value << 4 | HexDigit(byte[1]);
        out.push_back(static_cast<std::uint8_t>(value));
        if (last) break;
        start = comma + 1;
        if (start == text.size() && !continued) return Error("hex bytes end with ','");
      }
      if (!continued) return std::nullopt;
      if (++index_ >= lines_.size()) return Error("the file ends inside a continued value");
      number_ = index_ + 1;
      text = lines_[index_];
    }
  }

  std::vector<std::u16string> lines_;
  std::vector<RegFileSection>& sections_;
  std::size_t index_ = 0;
  std::size_t number_ = 0;
  bool ansi_ = false;
};

}  // namespace

std::optional<std::string> ReadRegFile(const std::string& bytes, std::vector<RegFileSection>& sections) {
  std::vector<RegFileSection> read;
  Parser parser(SplitLines(Decode(bytes)), read);
  if (auto error = parser.Run()) return error;
  sections = std::move(read);
  return std::nullopt;
}

}  // namespace zentris::reg
