// A temporary file of the copy: a new, empty file under a free name in a
// directory, deleted when the object goes unless it has been moved away.
// The run's record (run_record.h) names it for as long as it exists.
#pragma once

#include <string>
#include <string_view>

namespace package {

class TemporaryFile {
 public:
  // Creates the file in `directory` (GetTempFileName); its name is never
  // `avoid`, the name of the file the copy is for. Check IsCreated.
  TemporaryFile(std::u16string_view directory, std::u16string_view avoid);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool IsCreated() const { return !path_.empty(); }
  const std::u16string& Path() const { return path_; }
  // The file has been moved to its place: nothing is left to delete.
  void Release();

 private:
  std::u16string path_;
};

}  // namespace package
