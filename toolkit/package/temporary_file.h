// A temporary file of the copy: a new file under a free name in a directory,
// created open for reading and writing and shared with nobody, and deleted
// when the object goes unless it has been moved away. The run's record
// (run_record.h) names it for as long as it exists.
#pragma once

#include <string>
#include <string_view>

#include "toolkit/package/package_file.h"

namespace package {

class TemporaryFile {
 public:
  // No file.
  TemporaryFile() = default;
  // Creates the file in `directory` (names as GetTempFileName makes them);
  // its name is never `avoid`, the name of the file the copy is for. Check
  // IsCreated.
  TemporaryFile(std::u16string_view directory, std::u16string_view avoid);
  ~TemporaryFile();
  TemporaryFile(TemporaryFile&& other) noexcept;
  TemporaryFile& operator=(TemporaryFile&& other) noexcept;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool IsCreated() const { return !path_.empty(); }
  const std::u16string& Path() const { return path_; }
  // The handle the file was created with, open until Close.
  OwnedFile& File() { return file_; }
  void Close() { file_.Close(); }
  // The file has been moved to its place: nothing is left to delete.
  void Release();
  // The same, where the caller releases the name from the run's record.
  void Disown();

 private:
  void Delete();
  // The object no longer names the file.
  void Forget();

  std::u16string path_;
  OwnedFile file_;
};

}  // namespace package
