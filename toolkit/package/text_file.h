// The archive log's text files: 8-bit text with CR LF line ends, opened
// without sharing. Every failure is raised as FileException with the cause
// code of the runtime library's text file: the platform's cause for an
// open, 13 (disk full) for any failed write, 1 (generic) for a failed read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/package/package_file.h"

namespace package {

class TextFile {
 public:
  enum class Mode {
    kAppend,  // created when missing, content kept, every write at the end, at once
    kCreate,  // created or truncated, written through a buffer
    kRead,    // must exist
  };

  TextFile(std::u16string_view path, Mode mode);
  ~TextFile();  // closes; a failure here is not reported
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Writes the bytes, each "\n" as CR LF.
  void Write(std::string_view text);
  // The next line without its line end (CR LF or LF); false after the last.
  bool ReadLine(std::string& line);
  // Writes what is buffered and puts the file on the disk (FlushFileBuffers).
  void Flush();
  // Writes what is buffered and closes.
  void Close();

 private:
  void WriteOut(std::string_view bytes);
  bool Fill();

  OwnedFile file_;
  Mode mode_;
  bool atEnd_ = false;   // kAppend: the file pointer is at the end
  std::string pending_;  // kCreate: translated bytes not yet written
  std::vector<char> input_;
  std::size_t inputPosition_ = 0;
  std::size_t inputEnd_ = 0;
};

}  // namespace package
