#include "toolkit/setup/message_format.h"

namespace setup {
namespace {

class BoundedText {
 public:
  explicit BoundedText(std::size_t limit) : limit_(limit) {}
  void Append(std::u16string_view piece) {
    if (text_.size() >= limit_) return;
    text_.append(piece.substr(0, limit_ - text_.size()));
  }
  void Append(char16_t c) { Append(std::u16string_view(&c, 1)); }
  bool Full() const { return text_.size() >= limit_; }
  std::u16string Take() { return std::move(text_); }

 private:
  std::size_t limit_;
  std::u16string text_;
};

std::u16string Decimal(std::int64_t value) {
  std::u16string digits;
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value)
                                      : static_cast<std::uint64_t>(value);
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude);
  if (value < 0) digits.insert(digits.begin(), u'-');
  return digits;
}

}  // namespace

std::u16string FormatText(std::u16string_view format, std::initializer_list<FormatArg> args,
                          std::size_t limit) {
  BoundedText out(limit);
  auto next = args.begin();
  std::size_t i = 0;
  while (i < format.size() && !out.Full()) {
    char16_t c = format[i];
    if (c != u'%') {
      out.Append(c);
      ++i;
      continue;
    }
    std::u16string_view rest = format.substr(i);
    if (rest.starts_with(u"%%")) {
      out.Append(u'%');
      i += 2;
      continue;
    }
    std::size_t length = rest.starts_with(u"%ld") ? 3 : (rest.starts_with(u"%s") || rest.starts_with(u"%d")) ? 2 : 0;
    if (length == 0) {  // not a directive of the subset: an ordinary character
      out.Append(c);
      ++i;
      continue;
    }
    FormatArg::Kind wanted = rest[1] == u's' ? FormatArg::Kind::kText : FormatArg::Kind::kInteger;
    if (next == args.end() || next->kind() != wanted) {
      out.Append(rest.substr(0, length));
    } else if (wanted == FormatArg::Kind::kText) {
      out.Append(next->text());
    } else {
      out.Append(Decimal(next->integer()));
    }
    if (next != args.end()) ++next;
    i += length;
  }
  return out.Take();
}

}  // namespace setup
