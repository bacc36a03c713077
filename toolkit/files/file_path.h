// Paths built from parts with one fixed separator, the drive-path check, and
// the two existence tests.
#pragma once

#include <string>
#include <string_view>

namespace files {

// The separator (and whether IsValid checks anything) of a FilePath.
enum PathStyle : int {
  kStyleSpace = 0,      // " "
  kStyleBackslash = 1,  // "\"
  kStyleDrivePath = 2,  // "\", checked as a local drive path
  kStyleSlash = 3,      // "/"
};

class FilePath {
 public:
  explicit FilePath(PathStyle style) : style_(style) {}
  FilePath(std::u16string_view text, PathStyle style) : text_(text), style_(style) {}

  FilePath& SetText(std::u16string_view text);
  // Adds the separator unless the text already ends with it, then the
  // component as it is.
  FilePath& Append(std::u16string_view component);
  // Cuts the text at its last separator (the separator goes too); a text
  // without one stays as it is.
  FilePath& RemoveLastComponent();
  // Style 2: 0 when what follows the drive root holds one of < > : | " * ?
  // or is exactly aux, con or prn (with or without a trailing backslash,
  // any letter case). Other styles: always 1.
  int IsValid() const;

  const std::u16string& Text() const { return text_; }
  PathStyle Style() const { return style_; }

 private:
  char16_t Separator() const;

  std::u16string text_;
  PathStyle style_;
};

// 1 when the path's attributes can be read and it is not a directory.
int FileExists(std::u16string_view path);
// 1 when the path's attributes can be read and it is a directory.
int DirectoryExists(std::u16string_view path);

}  // namespace files
