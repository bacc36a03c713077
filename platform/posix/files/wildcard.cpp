#include "wildcard.h"

#include <vector>

#include "platform/text.h"

namespace platform::posix {
namespace {

// The file system's own wildcards, which a Win32 pattern is turned into.
constexpr char16_t kDosStar = u'<';  // up to the last period of the name
constexpr char16_t kDosQm = u'>';    // one character, or none at a period or the end
constexpr char16_t kDosDot = u'"';   // a period, or the end of the name

std::u16string FileSystemExpression(std::u16string_view pattern) {
  if (pattern == u"*.*") return u"*";
  std::u16string expression;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    char16_t c = pattern[i];
    char16_t next = i + 1 < pattern.size() ? pattern[i + 1] : u'\0';
    if (c == u'?') {
      expression += kDosQm;
    } else if (c == u'*' && next == u'.') {
      expression += kDosStar;
    } else if (c == u'.' && (next == u'?' || next == u'*' || next == u'\0')) {
      expression += kDosDot;
    } else {
      expression += c;
    }
  }
  return expression;
}

// Matches with a table of the (expression, name) positions already found
// not to match, so that no pattern takes more than length x length steps.
class Matcher {
 public:
  Matcher(std::u16string_view expression, std::u16string_view name)
      : expression_(expression), name_(name), failed_((expression.size() + 1) * (name.size() + 1), false) {
    std::size_t dot = name.rfind(u'.');
    lastDot_ = dot == std::u16string_view::npos ? name.size() : dot;
  }

  bool Match(std::size_t e, std::size_t n) {
    std::size_t at = e * (name_.size() + 1) + n;
    if (failed_[at]) return false;
    if (Step(e, n)) return true;
    failed_[at] = true;
    return false;
  }

 private:
  bool Step(std::size_t e, std::size_t n) {
    if (e == expression_.size()) return n == name_.size();
    char16_t c = expression_[e];
    bool atEnd = n == name_.size();
    switch (c) {
      case u'*':
        for (std::size_t k = n; k <= name_.size(); ++k) {
          if (Match(e + 1, k)) return true;
        }
        return false;
      case kDosStar: {
        std::size_t limit = n <= lastDot_ ? lastDot_ : name_.size();
        for (std::size_t k = n; k <= limit; ++k) {
          if (Match(e + 1, k)) return true;
        }
        return false;
      }
      case kDosQm:
        if (atEnd || name_[n] == u'.') {
          while (e < expression_.size() && expression_[e] == kDosQm) ++e;
          return Match(e, n);
        }
        return Match(e + 1, n + 1);
      case kDosDot:
        if (atEnd) return Match(e + 1, n);
        return name_[n] == u'.' && Match(e + 1, n + 1);
      case u'?':
        return !atEnd && Match(e + 1, n + 1);
      default:
        return !atEnd && FoldCase(c) == FoldCase(name_[n]) && Match(e + 1, n + 1);
    }
  }

  std::u16string_view expression_;
  std::u16string_view name_;
  std::vector<bool> failed_;
  std::size_t lastDot_;
};

bool Matches(std::u16string_view expression, std::u16string_view name) { return Matcher(expression, name).Match(0, 0); }

// Characters an 8.3 name may hold besides letters and digits.
bool ShortNameCharacter(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
         std::u16string_view(u"$%'-_@~`!(){}^#&").find(c) != std::u16string_view::npos;
}

bool IsShortName(std::u16string_view name) {
  if (name == u"." || name == u"..") return true;
  std::size_t dot = name.find(u'.');
  std::u16string_view base = name.substr(0, dot);
  std::u16string_view extension = dot == std::u16string_view::npos ? u"" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
  if (extension.find(u'.') != std::u16string_view::npos) return false;
  for (char16_t c : name.substr(0, base.size())) {
    if (!ShortNameCharacter(FoldCase(c))) return false;
  }
  for (char16_t c : extension) {
    if (!ShortNameCharacter(FoldCase(c))) return false;
  }
  return true;
}

// The letters of a long name an 8.3 name keeps: upper case, no blanks or
// periods, other characters it cannot hold as "_".
std::u16string ShortLetters(std::u16string_view part, std::size_t most) {
  std::u16string kept;
  for (char16_t c : part) {
    if (kept.size() == most) break;
    if (c == u' ' || c == u'.') continue;
    char16_t upper = FoldCase(c);
    kept += ShortNameCharacter(upper) ? upper : u'_';
  }
  return kept;
}

}  // namespace

bool HasWildcard(std::u16string_view pattern) { return pattern.find_first_of(u"*?") != std::u16string_view::npos; }

std::u16string ShortForm(std::u16string_view name) {
  if (IsShortName(name)) return std::u16string(name);
  std::size_t dot = name.rfind(u'.');
  bool hasExtension = dot != std::u16string_view::npos && dot > 0;
  std::u16string base = ShortLetters(hasExtension ? name.substr(0, dot) : name, 6);
  std::u16string extension = hasExtension ? ShortLetters(name.substr(dot + 1), 3) : u"";
  std::u16string shortName = base + u"~1";
  if (!extension.empty()) shortName += u"." + extension;
  return shortName;
}

bool MatchesPattern(std::u16string_view pattern, std::u16string_view name) {
  std::u16string expression = FileSystemExpression(pattern);
  if (Matches(expression, name)) return true;
  if (IsShortName(name)) return false;
  return Matches(expression, ShortForm(name));
}

}  // namespace platform::posix
