#include "support/directory_listing.h"

#include <algorithm>

#include "platform/files.h"

namespace zentris::test {

std::vector<std::u16string> ListDirectory(const std::u16string& directory) {
  std::vector<std::u16string> names;
  platform::FindData found;
  platform::Handle find = platform::FindFirstFile(directory + u"\\*", &found);
  if (find == platform::kInvalidHandleValue) return names;
  do {
    if (found.fileName != u"." && found.fileName != u"..") names.push_back(found.fileName);
  } while (platform::FindNextFile(find, &found));
  platform::FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace zentris::test
