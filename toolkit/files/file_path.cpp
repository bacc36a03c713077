#include "toolkit/files/file_path.h"

#include "platform/files.h"
#include "platform/text.h"

namespace files {
namespace {

// The separators of the four styles, indexed by the style.
constexpr char kSeparators[] = " \\\\/";

}  // namespace

char16_t FilePath::Separator() const {
  int index = style_ >= kStyleSpace && style_ <= kStyleSlash ? style_ : kStyleBackslash;
  return static_cast<char16_t>(kSeparators[index]);
}

FilePath& FilePath::SetText(std::u16string_view text) {
  text_.assign(text);
  return *this;
}

FilePath& FilePath::Append(std::u16string_view component) {
  char16_t separator = Separator();
  if (text_.empty() || text_.back() != separator) text_.push_back(separator);
  text_.append(component);
  return *this;
}

FilePath& FilePath::RemoveLastComponent() {
  std::size_t last = text_.rfind(Separator());
  if (last != std::u16string::npos) text_.resize(last);
  return *this;
}

int FilePath::IsValid() const {
  if (style_ != kStyleDrivePath) return 1;
  std::u16string rest = text_.size() > 3 ? text_.substr(3) : std::u16string();
  for (auto& c : rest) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
  if (rest.find_first_of(u"<>:|\"*?") != std::u16string::npos) return 0;
  for (std::u16string_view reserved : {u"aux", u"aux\\", u"con", u"con\\", u"prn", u"prn\\"}) {
    if (rest == reserved) return 0;
  }
  return 1;
}

int FileExists(std::u16string_view path) {
  std::uint32_t attributes = platform::GetFileAttributes(path);
  return attributes != platform::kInvalidFileAttributes &&
         !(attributes & platform::kFileAttributeDirectory);
}

int DirectoryExists(std::u16string_view path) {
  std::uint32_t attributes = platform::GetFileAttributes(path);
  return attributes != platform::kInvalidFileAttributes &&
         (attributes & platform::kFileAttributeDirectory);
}

}  // namespace files
