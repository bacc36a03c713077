// The one message formatter of the system: the printf subset the messages use
// ("%s" wide text, "%d" and "%ld" integers, "%%"), checked against the
// argument types at run time and bounded like the 512-character buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

namespace setup {

inline constexpr std::size_t kMessageLimit = 511;  // characters, without the terminator

class FormatArg {
 public:
  enum class Kind { kText, kInteger };

  FormatArg(std::u16string_view text) : kind_(Kind::kText), text_(text) {}
  FormatArg(const std::u16string& text) : kind_(Kind::kText), text_(text) {}
  FormatArg(const char16_t* text) : kind_(Kind::kText), text_(text ? text : u"(null)") {}
  template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
  FormatArg(T value) : kind_(Kind::kInteger), integer_(static_cast<std::int64_t>(value)) {}

  Kind kind() const { return kind_; }
  std::u16string_view text() const { return text_; }
  std::int64_t integer() const { return integer_; }

 private:
  Kind kind_;
  std::u16string_view text_;
  std::int64_t integer_ = 0;
};

// Formats into at most `limit` characters. A directive without a matching
// argument is written as it stands, so a faulty format shows in the log.
std::u16string FormatText(std::u16string_view format, std::initializer_list<FormatArg> args,
                          std::size_t limit = kMessageLimit);

}  // namespace setup
