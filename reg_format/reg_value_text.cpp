#include "reg_format/reg_value_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/registry.h"
#include "platform/text.h"

namespace zentris::reg {
namespace {

struct TypeEntry {
  std::uint32_t type;
  const char* name;
};
constexpr TypeEntry kTypes[] = {
    {platform::kRegNone, "REG_NONE"},
    {platform::kRegSz, "REG_SZ"},
    {platform::kRegExpandSz, "REG_EXPAND_SZ"},
    {platform::kRegBinary, "REG_BINARY"},
    {platform::kRegDword, "REG_DWORD"},
    {platform::kRegDwordBigEndian, "REG_DWORD_BIG_ENDIAN"},
    {platform::kRegLink, "REG_LINK"},
    {platform::kRegMultiSz, "REG_MULTI_SZ"},
    {platform::kRegResourceList, "REG_RESOURCE_LIST"},
    {platform::kRegFullResourceDescriptor, "REG_FULL_RESOURCE_DESCRIPTOR"},
    {platform::kRegResourceRequirementsList, "REG_RESOURCE_REQUIREMENTS_LIST"},
    {platform::kRegQword, "REG_QWORD"},
};

std::string Hex(const Bytes& data) {
  std::string out;
  char digits[3];
  for (auto byte : data) {
    std::snprintf(digits, sizeof digits, "%02X", byte);
    out += digits;
  }
  return out;
}

std::uint64_t LittleEndian(const Bytes& data) {
  std::uint64_t value = 0;
  for (std::size_t i = data.size(); i-- > 0;) value = value << 8 | data[i];
  return value;
}

std::optional<std::uint64_t> ParseNumber(std::u16string_view text, std::uint64_t limit) {
  std::string ascii = platform::WideToUtf8(text);
  int base = 10;
  std::size_t start = 0;
  if (ascii.size() > 2 && ascii[0] == '0' && (ascii[1] == 'x' || ascii[1] == 'X')) {
    base = 16;
    start = 2;
  }
  if (start >= ascii.size()) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t i = start; i < ascii.size(); ++i) {
    int c = static_cast<unsigned char>(ascii[i]);
    int digit = std::isdigit(c) ? c - '0' : (base == 16 && std::isxdigit(c)) ? std::tolower(c) - 'a' + 10 : -1;
    if (digit < 0) return std::nullopt;
    if (value > (limit - static_cast<std::uint64_t>(digit)) / static_cast<std::uint64_t>(base)) return std::nullopt;
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
  }
  return value;
}

std::optional<Bytes> ParseHex(std::u16string_view text) {
  Bytes out;
  // An odd count of digits reads as if a leading 0 were there.
  std::size_t i = 0;
  int pending = text.size() % 2 ? 0 : -1;
  for (; i < text.size(); ++i) {
    char16_t c = text[i];
    int digit = (c >= u'0' && c <= u'9')   ? c - u'0'
                : (c >= u'a' && c <= u'f') ? c - u'a' + 10
                : (c >= u'A' && c <= u'F') ? c - u'A' + 10
                                           : -1;
    if (digit < 0) return std::nullopt;
    if (pending < 0) {
      pending = digit;
    } else {
      out.push_back(static_cast<std::uint8_t>(pending << 4 | digit));
      pending = -1;
    }
  }
  return out;
}

}  // namespace

std::string TypeName(std::uint32_t type) {
  for (const auto& entry : kTypes) {
    if (entry.type == type) return entry.name;
  }
  char text[24];
  std::snprintf(text, sizeof text, "REG_0x%x", type);
  return text;
}

std::optional<std::uint32_t> AddableTypeFromName(std::string_view name) {
  std::string upper(name);
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper == "REG_DWORD_LITTLE_ENDIAN") return platform::kRegDword;
  for (std::uint32_t type :
       {platform::kRegSz, platform::kRegExpandSz, platform::kRegMultiSz, platform::kRegDword,
        platform::kRegDwordBigEndian, platform::kRegQword, platform::kRegBinary, platform::kRegNone}) {
    if (upper == TypeName(type)) return type;
  }
  return std::nullopt;
}

std::u16string DataText(std::uint32_t type, const Bytes& data) {
  switch (type) {
    case platform::kRegSz:
    case platform::kRegExpandSz:
      return BytesString(data);
    case platform::kRegMultiSz: {
      std::u16string all;
      for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        all.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
      }
      // The strings end at the first empty one (the list's double NUL).
      std::u16string out;
      for (std::size_t start = 0; start < all.size();) {
        std::size_t end = std::min(all.find(u'\0', start), all.size());
        if (end == start) break;
        if (!out.empty()) out += u"\\0";
        out += all.substr(start, end - start);
        start = end + 1;
      }
      return out;
    }
    case platform::kRegDword:
    case platform::kRegQword:
    case platform::kRegDwordBigEndian: {
      std::size_t size = type == platform::kRegQword ? 8 : 4;
      if (data.size() != size) break;
      std::uint64_t value = LittleEndian(data);
      char text[24];
      std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
      return platform::Widen(text);
    }
    default:
      break;
  }
  return platform::Widen(Hex(data));
}

std::optional<Bytes> DataFromText(std::uint32_t type, std::u16string_view text, std::u16string_view separator) {
  switch (type) {
    case platform::kRegSz:
    case platform::kRegExpandSz:
    case platform::kRegNone:
      return StringBytes(text, true);
    case platform::kRegMultiSz: {
      if (text.empty()) return Bytes{0, 0};  // the empty list
      std::vector<std::u16string_view> strings;
      for (std::size_t start = 0;;) {
        std::size_t end = text.find(separator, start);
        strings.push_back(text.substr(start, end == text.npos ? text.npos : end - start));
        if (end == text.npos) break;
        start = end + separator.size();
      }
      bool endsInSeparator = strings.size() > 1 && strings.back().empty();
      if (endsInSeparator) strings.pop_back();
      // One empty string alone ("\0") is a list of it.
      bool lonelyEmpty = endsInSeparator && strings.size() == 1;
      Bytes out;
      for (auto string : strings) {
        if (string.empty() && !lonelyEmpty) return std::nullopt;
        Bytes part = StringBytes(string, true);
        out.insert(out.end(), part.begin(), part.end());
      }
      out.insert(out.end(), {0, 0});
      return out;
    }
    case platform::kRegDword:
    case platform::kRegDwordBigEndian: {
      auto value = ParseNumber(text, 0xFFFFFFFFull);
      if (!value) return std::nullopt;
      return NumberBytes(*value, 4);
    }
    case platform::kRegQword: {
      auto value = ParseNumber(text, ~0ull);
      if (!value) return std::nullopt;
      return NumberBytes(*value, 8);
    }
    default:
      return ParseHex(text);
  }
}

Bytes StringBytes(std::u16string_view text, bool terminated) {
  Bytes out;
  for (char16_t c : text) {
    out.push_back(static_cast<std::uint8_t>(c & 0xff));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  if (terminated) out.insert(out.end(), {0, 0});
  return out;
}

std::u16string BytesString(const Bytes& data) {
  std::u16string out;
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    char16_t c = static_cast<char16_t>(data[i] | data[i + 1] << 8);
    if (c == 0) break;
    out.push_back(c);
  }
  return out;
}

Bytes NumberBytes(std::uint64_t value, std::size_t size) {
  Bytes out;
  for (std::size_t i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return out;
}

}  // namespace zentris::reg
