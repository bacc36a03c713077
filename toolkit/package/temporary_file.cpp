#include "toolkit/package/temporary_file.h"

#include "platform/files.h"
#include "platform/text.h"

namespace package {
namespace {
constexpr std::u16string_view kPrefix = u"~zs";

std::u16string Create(std::u16string_view directory) {
  std::u16string path;
  if (platform::GetTempFileName(directory, kPrefix, 0, &path) == 0) return {};
  return path;
}
}  // namespace

TemporaryFile::TemporaryFile(std::u16string_view directory, std::u16string_view avoid)
    : path_(Create(directory)) {
  // A free name can only be the target's when the target is not there yet;
  // the next free one cannot be, as this file now holds that name.
  if (IsCreated() &&
      platform::EqualsIgnoreCase(platform::GetFullPathName(path_), platform::GetFullPathName(avoid))) {
    std::u16string taken = std::move(path_);
    path_ = Create(directory);
    platform::DeleteFile(taken);
  }
}

TemporaryFile::~TemporaryFile() {
  if (IsCreated()) platform::DeleteFile(path_);
}

}  // namespace package
