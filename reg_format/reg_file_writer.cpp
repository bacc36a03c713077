#include <cstdio>

#include "platform/registry.h"
#include "platform/text.h"
#include "reg_format/reg_file.h"
#include "reg_format/reg_key_name.h"
#include "reg_format/reg_value_text.h"

namespace zentris::reg {
namespace {

using platform::posix::RegistryTree;
using platform::posix::RegistryValue;

// regedit keeps lines of hex bytes within 80 columns, continued with a
// backslash and an indent of two spaces.
constexpr std::size_t kLineWidth = 80;

// A value name or text in quotes: a line break in it would end the line.
std::u16string Quoted(const std::u16string& text) {
  std::u16string out = u"\"";
  for (char16_t c : text) {
    if (c == u'\\' || c == u'"') {
      out.push_back(u'\\');
      out.push_back(c);
    } else if (c == u'\n' || c == u'\r') {
      out += c == u'\n' ? u"\\n" : u"\\r";
    } else {
      out.push_back(c);
    }
  }
  return out + u"\"";
}

// A key's line. Key names hold anything but a backslash; a line break in one
// is written as two backslashes and a letter, which no key path holds
// otherwise (it would be an empty name).
std::u16string KeyLine(const std::u16string& path) {
  std::u16string out = u"[";
  for (char16_t c : path) {
    if (c == u'\n' || c == u'\r') {
      out += c == u'\n' ? u"\\\\n" : u"\\\\r";
    } else {
      out.push_back(c);
    }
  }
  return out + u"]";
}

// A REG_SZ written as text must read back as the same bytes: one NUL at the
// end and no line breaks inside.
bool PlainString(const RegistryValue& value) {
  const auto& d = value.data;
  if (d.size() < 2 || d.size() % 2 || d[d.size() - 1] || d[d.size() - 2]) return false;
  std::u16string text = BytesString(d);
  if ((text.size() + 1) * 2 != d.size()) return false;
  return text.find_first_of(u"\r\n") == std::u16string::npos;
}

std::u16string ValueLine(const RegistryValue& value) {
  std::u16string line = (value.name.empty() ? u"@" : Quoted(value.name)) + u"=";
  if (value.type == platform::kRegSz && PlainString(value)) return line + Quoted(BytesString(value.data));
  char text[32];
  if (value.type == platform::kRegDword && value.data.size() == 4) {
    std::snprintf(
        text, sizeof text, "dword:%08x",
        value.data[0] | value.data[1] << 8 | value.data[2] << 16 | static_cast<unsigned>(value.data[3]) << 24);
    return line + platform::Widen(text);
  }
  if (value.type == platform::kRegBinary) {
    line += u"hex:";
  } else {
    std::snprintf(text, sizeof text, "hex(%x):", value.type);
    line += platform::Widen(text);
  }
  std::u16string out;
  for (std::size_t i = 0; i < value.data.size(); ++i) {
    std::snprintf(text, sizeof text, i + 1 < value.data.size() ? "%02x," : "%02x", value.data[i]);
    std::u16string piece = platform::Widen(text);
    if (line.size() + piece.size() > kLineWidth - 1) {
      out += line + u"\\\r\n";
      line = u"  ";
    }
    line += piece;
  }
  return out + line;
}

void WriteKey(const std::u16string& path, const RegistryTree& tree, std::u16string& out) {
  out += u"\r\n" + KeyLine(path) + u"\r\n";
  for (const auto& value : tree.values) out += ValueLine(value) + u"\r\n";
  for (const auto& subkey : tree.subkeys) WriteKey(ChildPath(path, subkey.name), subkey, out);
}

}  // namespace

std::string WriteRegFile(const std::u16string& path, const RegistryTree& tree) {
  std::u16string text = u"Windows Registry Editor Version 5.00\r\n";
  WriteKey(path, tree, text);
  text += u"\r\n";
  Bytes bytes = StringBytes(text, false);
  return std::string("\xFF\xFE") + std::string(bytes.begin(), bytes.end());
}

}  // namespace zentris::reg
